/*
 * Carries one HTTP request from head to reply, in the order begin(), body() for each chunk,
 * finish(). begin() picks a mode from the head: refuse, collect a form, or feed a multipart body
 * to an upload session; the later calls act on that mode, and an overlong form switches to
 * refusing. A form is gathered whole and run in finish(), while upload bytes go to the session as
 * they arrive. The caller's RequestRecord is filled along the way.
 */
#include "store_request.h"

#include "form_body.h"
#include "multipart_parser.h"
#include "request_guard.h"
#include "store_limits.h"
#include "upload_session.h"

#include <algorithm>
#include <memory>
#include <set>

namespace store {

namespace {

std::string mediaType(const std::string &contentType)
{
    // "Multipart/Form-Data; boundary=x" becomes "multipart/form-data". Without a ';' find() gives
    // npos and the whole text is kept.
    std::string type = contentType.substr(0, contentType.find(';'));
    type.erase(std::remove_if(type.begin(), type.end(), [](char c) { return c == ' ' || c == '\t'; }), type.end());
    std::transform(type.begin(), type.end(), type.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return type;
}

Answer missingField(const std::string &name)
{
    return errorAnswer(400, "the " + name + " field is missing");
}

Reply replyWith(Answer answer)
{
    Reply reply;
    reply.answer = std::move(answer);
    return reply;
}

// Runs the command a decoded form names.
Reply runCommand(const StoreCommands &commands, const FormBody &form, RequestRecord &record)
{
    const std::optional<std::string> action = form.value("action");
    if (!action)
        return replyWith(missingField("action"));
    // Recorded before the action is judged, so a refused command still shows what was asked for.
    record.action = *action;
    const std::optional<std::string> path = form.value("path");
    if (path) {
        record.storePath = *path;
        record.hasPath = true;
    }

    if (*action == "upload")
        return replyWith(errorAnswer(400, "an upload is sent as multipart/form-data"));
    // Checked before the path, so an unknown action is reported as such even when the path is
    // missing too.
    static const std::set<std::string, std::less<>> formActions{
        "list", "create_folder", "rename", "delete", "download"};
    if (!formActions.contains(*action))
        return replyWith(errorAnswer(400, "unknown action \"" + *action + "\""));
    if (!path)
        return replyWith(missingField("path"));
    if (*action == "list")
        return replyWith(commands.list(*path));
    if (*action == "delete")
        return replyWith(commands.remove(*path));
    if (*action == "download") {
        Reply reply;
        reply.download = commands.openForDownload(*path);
        if (!reply.download.ok())
            reply.answer = reply.download.refusal;
        return reply;
    }

    // Only create_folder and rename get this far; the other actions have returned above.
    const std::string nameField = *action == "create_folder" ? "folder_name" : "new_name";
    const std::optional<std::string> name = form.value(nameField);
    if (!name)
        return replyWith(missingField(nameField));
    if (*action == "rename")
        return replyWith(commands.rename(*path, *name));
    // Records the new folder rather than its parent: path "a" and name "b" give "a/b", and in the
    // root just "b". It is set before the attempt, so a failed one is recorded too.
    record.storePath = path->empty() ? *name : *path + "/" + *name;
    return replyWith(commands.createFolder(*path, *name));
}

} // namespace

// An upload: the multipart parser feeding the upload session, in one of the
// upload slots (taken before, given back when it ends).
struct StoreRequest::Upload {
    // The callbacks capture `this`, so an Upload must stay where it was built; that is why it
    // can't be copied and lives behind a unique_ptr.
    Upload(const StoreRoot &root, const std::string &boundary, UploadSlots &slots)
        : slots(slots)
        , session(root)
        , parser(boundary,
              {[this](std::string_view name, std::string_view fileName) { return session.beginPart(name, fileName); },
                  [this](const char *data, std::size_t size) { return session.partData(data, size); }})
    { }
    // Also runs when the request is destroyed without finish(), so an abandoned upload gives its
    // slot back.
    ~Upload() { slots.give(); }
    Upload(const Upload &) = delete;
    Upload &operator=(const Upload &) = delete;

    UploadSlots &slots;
    // Declared before the parser, whose callbacks use it, so it is built first and destroyed last.
    UploadSession session;
    MultipartParser parser;
};

StoreRequest::StoreRequest(
    const StoreCommands &commands, const HostPolicy &policy, UploadSlots &uploads, RequestRecord &record)
    : _commands(commands)
    , _policy(policy)
    , _uploads(uploads)
    , _record(record)
{ }

// Defined here because unique_ptr needs the complete Upload type to delete it.
StoreRequest::~StoreRequest() = default;

void StoreRequest::_refuse(Answer answer)
{
    // From now on body() counts and drops what arrives, and finish() hands out the reply stored
    // here.
    _mode = Mode::Refused;
    _refusal = replyWith(std::move(answer));
}

bool StoreRequest::begin(const RequestHead &head)
{
    // The first check that fails gives the answer, so a cross-site request is turned away before
    // its path or method is looked at. The query is cut off before the path is compared.
    if (std::optional<Answer> refusal = crossSiteRefusal(head, _policy)) {
        _refuse(std::move(*refusal));
    } else if (head.hasContentEncoding) {
        _refuse(errorAnswer(415, "the store takes no Content-Encoding; send the body as it is"));
    } else if (head.target.substr(0, head.target.find('?')) != endpointPath) {
        _refuse(errorAnswer(404, std::string("nothing here: the store answers POST requests to ") + endpointPath));
    } else if (head.method != "POST") {
        _refuse(errorAnswer(405, "the store answers POST requests only"));
        // Set after _refuse(), which replaces the whole reply and would wipe it.
        _refusal.allowPost = true;
    } else if (const std::string type = mediaType(head.contentType); type == "multipart/form-data") {
        _record.action = "upload";
        const std::string boundary = MultipartParser::boundaryOf(head.contentType);
        if (boundary.empty()) {
            _refuse(errorAnswer(400, "the multipart/form-data type has no boundary of 1 to 70 characters"));
        } else if (!_uploads.take()) {
            // Said at once: reading the body first would hold the connection
            // (and its descriptor) for as long as the client likes.
            _refuse(errorAnswer(503, "the store takes no more uploads at the moment; try again shortly"));
            _answerAtOnce = true;
        } else {
            // The slot taken just above now belongs to this object, whose destructor returns it.
            _upload = std::make_unique<Upload>(_commands.root(), boundary, _uploads);
            _mode = Mode::Upload;
        }
    } else if (type == "application/x-www-form-urlencoded") {
        _mode = Mode::Form;
    } else {
        _refuse(errorAnswer(415, "send the command as application/x-www-form-urlencoded or multipart/form-data"));
    }
    // A client that waits for "100 Continue" gets the refusal instead and sends nothing.
    return _mode != Mode::Refused || !head.expectsContinue;
}

bool StoreRequest::_drain(std::size_t size)
{
    // Adds up over all calls, so many small chunks reach the limit just as one large one does.
    _drained += size;
    return _drained <= limits::maxDrainedBytes;
}

bool StoreRequest::body(const char *data, std::size_t size)
{
    _record.bytesIn += size;
    switch (_mode) {
    case Mode::Refused:
        return _drain(size);
    case Mode::Form:
        // Tested before appending, so the form never exceeds the limit; a body of exactly
        // maxFormBody bytes still passes.
        if (_form.size() + size <= limits::maxFormBody) {
            _form.append(data, size);
            return true;
        }
        // No command will run from this text, and clear() alone would keep its memory.
        _form.clear();
        _form.shrink_to_fit();
        _refuse(errorAnswer(413, "the form body is longer than " + std::to_string(limits::maxFormBody) + " bytes"));
        return _drain(size);
    // failed() is asked first, so a parser that has failed is fed nothing more.
    case Mode::Upload:
        // A malformed body or a refused upload: read on (up to the drain
        // limit) so the client gets to read the answer.
        if (_upload->parser.failed() || !_upload->parser.feed(data, size))
            return _drain(size);
        return true;
    }
    return false;
}

Reply StoreRequest::finish(bool complete)
{
    switch (_mode) {
    case Mode::Refused:
        break;
    case Mode::Form:
        if (!complete)
            return errorReply(400, "the request body was cut short");
        return _runForm();
    case Mode::Upload: {
        // Both must hold: the body has ended and the parser has seen a complete multipart message.
        // The session is finished either way, as it supplies the answer.
        const Answer answer = _upload->session.finish(complete && _upload->parser.complete());
        if (const auto path = _upload->session.storePath()) {
            _record.storePath = *path;
            _record.hasPath = true;
        }
        // Frees the slot as soon as the answer is known, but only after the session's path has
        // been read. No upload is left afterwards, so finish() can't be repeated in this mode.
        _upload.reset();
        return replyWith(answer);
    }
    }
    return std::move(_refusal);
}

Reply StoreRequest::_runForm()
{
    // Decoded afresh on each call with _form left in place, so finish() can run again after
    // MovesToHeavyLane.
    const std::optional<FormBody> form = FormBody::decode(_form);
    if (!form)
        return errorReply(400, "the form body is malformed");
    // With two "path" fields, a delete would have to pick one of them silently, so repeats are
    // refused before the command runs.
    if (const std::string repeated = form->repeatedName(); !repeated.empty())
        return errorReply(400, "the field \"" + repeated + "\" is given twice");
    return runCommand(_commands, *form, _record);
}

} // namespace store
