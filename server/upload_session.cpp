#include "upload_session.h"

#include "store_commands.h"
#include "store_limits.h"

#include <cerrno>

namespace fs = std::filesystem;

namespace store {

namespace {

Answer writeFailure(int error)
{
    if (error == ENOSPC)
        return errorAnswer(507, "the store's disk is full");
    return errorAnswer(500, std::string("the file can't be written: ") + std::generic_category().message(error));
}

} // namespace

std::string restoredFileName(std::string_view fileName)
{
#ifdef _WIN32
    return std::string(fileName);
#else
    std::string name;
    for (std::size_t i = 0; i < fileName.size(); ++i) {
        if (fileName.compare(i, 3, "%22") == 0) {
            name += '"';
            i += 2;
        } else {
            name += fileName[i];
        }
    }
    return name;
#endif
}

UploadSession::UploadSession(const StoreRoot &root)
    : _root(root)
{ }

UploadSession::~UploadSession()
{
    _dropTempFile();
}

void UploadSession::_refuse(Answer answer)
{
    if (!_refusal)
        _refusal = std::move(answer);
    _dropTempFile();
    _part = Part::Ignored;
}

void UploadSession::_dropTempFile()
{
    _temp.reset();
    if (!_tempPath.empty()) {
        std::error_code ec;
        fs::remove(_tempPath, ec);
        _tempPath.clear();
    }
}

bool UploadSession::beginPart(std::string_view name, std::string_view fileName)
{
    if (++_parts > limits::maxUploadParts) {
        _refuse(errorAnswer(400, "the upload has more than " + std::to_string(limits::maxUploadParts) + " parts"));
        return _parts <= limits::maxDrainedParts;
    }
    if (_refusal)
        return true; // read on, so the client gets to read the answer
    _part = Part::Ignored;
    if (name.empty()) {
        _refuse(errorAnswer(400, "a part of the upload has no name"));
    } else if (name == "action" || name == "path") {
        std::optional<std::string> &field = name == "action" ? _action : _path;
        if (field) {
            _refuse(errorAnswer(400, "the field " + std::string(name) + " is given twice"));
        } else {
            field.emplace();
            _part = name == "action" ? Part::Action : Part::Path;
        }
    } else if (name == "file") {
        if (_fileSeen)
            _refuse(errorAnswer(400, "the upload has more than one file part"));
        else if (_startFile(fileName))
            _part = Part::File;
    }
    return true;
}

bool UploadSession::_startFile(std::string_view fileName)
{
    _fileSeen = true;
    if (!_action || !_path) {
        _refuse(errorAnswer(400, "the action and path fields must come before the file part"));
        return false;
    }
    if (*_action != "upload") {
        _refuse(errorAnswer(400, "only the upload action is sent as multipart/form-data"));
        return false;
    }
    const Location folder = _root.locate(*_path);
    if (!folder.ok()) {
        _refuse(refusalFor(folder));
        return false;
    }
    std::error_code ec;
    if (!fs::is_directory(fs::status(folder.path, ec))) {
        _refuse(errorAnswer(404, "there is no folder \"" + *_path + "\" in the store"));
        return false;
    }
    _target = _root.child(folder, restoredFileName(fileName), "the file name");
    if (!_target.ok()) {
        _refuse(refusalFor(_target));
        return false;
    }
    if (fs::is_directory(fs::symlink_status(_target.path, ec))) {
        _refuse(errorAnswer(409, "there is a folder named \"" + _target.storePath + "\""));
        return false;
    }
    // "x": never open a file someone else created under the same name.
    for (int attempt = 0; attempt < 8 && !_temp; ++attempt) {
        const fs::path candidate = folder.path / makeUploadTempName();
        errno = 0;
        _temp = openFile(candidate, "wbx");
        if (_temp)
            _tempPath = candidate;
        else if (errno != EEXIST)
            break;
    }
    if (!_temp) {
        _refuse(writeFailure(errno));
        return false;
    }
    return true;
}

void UploadSession::_appendField(
    std::optional<std::string> &field, std::string_view name, const char *data, std::size_t size)
{
    if (field->size() + size > limits::maxUploadField) {
        _refuse(errorAnswer(400,
            "the field " + std::string(name) + " is longer than " + std::to_string(limits::maxUploadField) + " bytes"));
        return;
    }
    field->append(data, size);
}

bool UploadSession::partData(const char *data, std::size_t size)
{
    if (_refusal) {
        _drained += size;
        return _drained <= limits::maxDrainedBytes;
    }
    switch (_part) {
    case Part::Action:
        _appendField(_action, "action", data, size);
        break;
    case Part::Path:
        _appendField(_path, "path", data, size);
        break;
    case Part::File:
        errno = 0;
        if (std::fwrite(data, 1, size, _temp.get()) != size)
            _refuse(writeFailure(errno));
        break;
    case Part::None:
    case Part::Ignored:
        break;
    }
    return true; // a refusal reads on, so the client gets to read the answer
}

Answer UploadSession::finish(bool complete)
{
    if (!complete)
        _refuse(errorAnswer(400, "the upload body is malformed or was cut short"));
    else if (!_action)
        _refuse(errorAnswer(400, "the action field is missing"));
    else if (*_action != "upload")
        _refuse(errorAnswer(400, "only the upload action is sent as multipart/form-data"));
    else if (!_path)
        _refuse(errorAnswer(400, "the path field is missing"));
    else if (!_fileSeen)
        _refuse(errorAnswer(400, "the upload has no file part"));
    if (_refusal)
        return *_refusal;

    // On disk before it takes the name, so a crash never leaves a short file there.
    errno = 0;
    const bool synced = syncFile(_temp.get());
    const int syncError = errno;
    if (std::fclose(_temp.release()) != 0 || !synced) {
        _refuse(writeFailure(synced ? errno : syncError));
        return *_refusal;
    }
    std::error_code ec;
    fs::rename(_tempPath, _target.path, ec);
    if (ec) {
        std::error_code statusError;
        if (fs::is_directory(fs::symlink_status(_target.path, statusError)))
            _refuse(errorAnswer(409, "there is a folder named \"" + _target.storePath + "\""));
        else
            _refuse(errorAnswer(500, "the file can't be stored: " + ec.message()));
        return *_refusal;
    }
    _tempPath.clear();
    return successAnswer();
}

std::optional<std::string> UploadSession::storePath() const
{
    if (!_target.storePath.empty())
        return _target.storePath;
    return _path;
}

} // namespace store
