#include "upload_session.h"

#include "store_limits.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace store {

namespace {

// The umask, read without changing it: umask() sets it for every thread.
mode_t processUmask()
{
    static const mode_t mask = [] {
        std::FILE *status = std::fopen("/proc/self/status", "re");
        unsigned value = 022;
        if (status) {
            char line[256];
            while (std::fgets(line, sizeof line, status)) {
                if (std::sscanf(line, "Umask: %o", &value) == 1)
                    break;
            }
            std::fclose(status);
        }
        return mode_t(value);
    }();
    return mask;
}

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
    if (!_tempName.empty()) {
        // Through the folder's descriptor: found even if the folder was
        // renamed. Still locked, so no sweep removes it under this name.
        ::unlinkat(_folder.get(), _tempName.c_str(), 0);
        _tempName.clear();
    }
    _temp.reset();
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
    Answer refusal;
    _folder = openFolder(_root, folder, refusal, true);
    if (!_folder) {
        _refuse(refusal);
        return false;
    }
    _target = _root.child(folder, restoredFileName(fileName), "the file name");
    if (!_target.ok()) {
        _refuse(refusalFor(_target));
        return false;
    }
    if (std::optional<Answer> targetRefusal = _targetRefusal()) {
        _refuse(std::move(*targetRefusal));
        return false;
    }
    // O_EXCL: never open a file someone else created under the same name.
    // Only the owner may read it until it takes the target's mode at the end.
    // Locked for as long as it is open: a leftover sweep (this server's next
    // start, or another server's on an overlapping root) leaves a locked
    // file alone. A sweep that locked it first, between the open and the
    // lock, removes it: then another name.
    int error = 0;
    for (int attempt = 0; attempt < 8 && !_temp; ++attempt) {
        const std::string candidate = makeUploadTempName();
        _temp.reset(
            ::openat(_folder.get(), candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
        error = errno;
        if (!_temp) {
            if (error != EEXIST)
                break;
            continue;
        }
        // A file system without locks (EINVAL, ENOLCK) still takes uploads.
        struct stat opened;
        struct stat named;
        if ((::flock(_temp.get(), LOCK_EX | LOCK_NB) == 0 || errno != EWOULDBLOCK)
            && ::fstat(_temp.get(), &opened) == 0
            && ::fstatat(_folder.get(), candidate.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0
            && opened.st_dev == named.st_dev && opened.st_ino == named.st_ino) {
            _tempName = candidate;
        } else {
            error = EEXIST;
            _temp.reset();
        }
    }
    if (!_temp) {
        _refuse(writeFailure(error));
        return false;
    }
    return true;
}

std::optional<Answer> UploadSession::_targetRefusal() const
{
    const std::string name = _target.name();
    struct stat info;
    if (::fstatat(_folder.get(), name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0)
        return std::nullopt;
    if (S_ISDIR(info.st_mode))
        return errorAnswer(409, "there is a folder named \"" + _target.storePath + "\"");
    if (S_ISLNK(info.st_mode)) {
        if (_root.leadsOutside(_target.storePath))
            return leadsOutAnswer();
        // What the link shows may be a folder or a file elsewhere in the
        // store: neither is replaced by a file that takes the link's place.
        return errorAnswer(409, "\"" + _target.storePath + "\" is a symbolic link");
    }
    return std::nullopt;
}

void UploadSession::_write(const char *data, std::size_t size)
{
    if (const int error = writeAll(_temp.get(), data, size); error != 0)
        _refuse(writeFailure(error));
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
        // As they come: gathering them first would cost every paused upload
        // its gathered bytes.
        _write(data, size);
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

    // On disk before it takes the name, so a crash never leaves a short file
    // there. Kept open (and locked) until it has the name: a sweep meanwhile
    // would take it for a leftover.
    if (::fchmod(_temp.get(), _finalMode()) != 0 || ::fsync(_temp.get()) != 0) {
        _refuse(writeFailure(errno));
        return *_refusal;
    }
    // Looked at again: the name may have become a folder or a link while the
    // body arrived. A link that appears after this look is replaced, never
    // written through.
    if (std::optional<Answer> targetRefusal = _targetRefusal()) {
        _refuse(std::move(*targetRefusal));
        return *_refusal;
    }
    const std::string name = _target.name();
    if (::renameat(_folder.get(), _tempName.c_str(), _folder.get(), name.c_str()) != 0) {
        const int error = errno;
        if (error == EISDIR || error == ENOTEMPTY || error == EEXIST)
            _refuse(errorAnswer(409, "there is a folder named \"" + _target.storePath + "\""));
        else
            _refuse(errorAnswer(500, "the file can't be stored: " + std::generic_category().message(error)));
        return *_refusal;
    }
    _tempName.clear();
    _temp.reset();
    return successAnswer();
}

mode_t UploadSession::_finalMode() const
{
    // A replaced file keeps its permissions (not set-id bits: the content is new).
    struct stat info;
    if (::fstatat(_folder.get(), _target.name().c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(info.st_mode))
        return info.st_mode & 0777;
    return 0666 & ~processUmask();
}

std::optional<std::string> UploadSession::storePath() const
{
    if (!_target.storePath.empty())
        return _target.storePath;
    return _path;
}

} // namespace store
