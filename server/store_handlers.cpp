/*
 * Turns HTTP requests into store commands or upload sessions, and their results into responses. A
 * POST to the endpoint is routed by its content type: a multipart body is fed to an upload session
 * piece by piece as it arrives, while a form body is collected whole, decoded and matched to a
 * command by its action field. Other requests are refused, after a bounded part of any body has
 * been read. On the way the handlers fill the record behind currentRequest() with the action, the
 * path and the bytes in and out.
 */
#include "store_handlers.h"

#include "form_body.h"
#include "request_log.h"
#include "store_limits.h"
#include "upload_session.h"

#include <algorithm>
#include <memory>
#include <set>
#include <unistd.h>
#include <vector>

namespace store {

namespace {

constexpr const char *jsonType = "application/json; charset=utf-8";

// The type without its parameters, spaces removed and lowercased:
// "Application/X-WWW-Form-URLEncoded; charset=UTF-8" becomes "application/x-www-form-urlencoded".
// Without a semicolon, find gives npos and substr keeps the whole value. A missing header gives an
// empty string, which ends in a 415.
std::string mediaType(const httplib::Request &request)
{
    std::string type = request.get_header_value("Content-Type");
    type = type.substr(0, type.find(';'));
    type.erase(std::remove(type.begin(), type.end(), ' '), type.end());
    std::transform(type.begin(), type.end(), type.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return type;
}

// Reads what is left of a refused request's body, so the client gets to
// read the answer, but never more than the limit.
void drainBody(const httplib::ContentReader &reader)
{
    std::uint64_t drained = 0;
    reader([&](const char *, std::size_t size) {
        currentRequest().bytesIn += size;
        drained += size;
        // False ends the read. The piece that crosses the limit has already arrived by then, so
        // the count can pass the limit by up to that piece's size.
        return drained <= limits::maxDrainedBytes;
    });
}

Answer wrongAddress(const httplib::Request &request, httplib::Response &response)
{
    // The path is judged before the method: a GET for another path gets 404, a GET for the
    // endpoint 405 with the Allow header.
    if (request.path != endpointPath)
        return errorAnswer(404, std::string("nothing here: the store answers POST requests to ") + endpointPath);
    response.set_header("Allow", "POST");
    return errorAnswer(405, "the store answers POST requests only");
}

void serveDownload(const StoreCommands &commands, const std::string &path, httplib::Response &response)
{
    OpenedFile opened = commands.openForDownload(path);
    if (!opened.ok()) {
        writeAnswer(response, opened.refusal);
        return;
    }
    response.status = 200;
    if (opened.size == 0) {
        response.set_content("", "application/octet-stream");
        return;
    }
    // Streamed from the opened descriptor in pieces as the socket takes them.
    auto fd = std::make_shared<UniqueFd>(std::move(opened.fd));
    // The library calls the lambda after this function has returned, so the lambda has to keep the
    // descriptor open itself. The shared_ptr does that and keeps the lambda copyable, as
    // std::function requires.
    response.set_content_provider(
        opened.size, "application/octet-stream", [fd](std::size_t offset, std::size_t length, httplib::DataSink &sink) {
            // With full reads, a 150,000-byte file goes out as 65,536, 65,536 and 18,928 bytes.
            // pread takes its offset from the library, so the descriptor's own file position plays
            // no part.
            std::vector<char> buffer(std::min<std::size_t>(length, 64 * 1024));
            const ssize_t read = ::pread(fd->get(), buffer.data(), buffer.size(), off_t(offset));
            if (read <= 0)
                return false; // the file shrank: cut the answer short rather than pad it
            currentRequest().bytesOut += std::size_t(read);
            return sink.write(buffer.data(), std::size_t(read));
        });
}

Answer missingField(const std::string &name)
{
    return errorAnswer(400, "the " + name + " field is missing");
}

// Runs the command a decoded form names and writes its answer.
void runCommand(const StoreCommands &commands, const FormFields &form, httplib::Response &response)
{
    auto reply = [&](const Answer &answer) { writeAnswer(response, answer); };
    RequestRecord &record = currentRequest();
    const std::optional<std::string> action = form.value("action");
    if (!action)
        return reply(missingField("action"));
    // Set before the action is checked, so the record also shows an unknown one.
    record.action = *action;
    const std::optional<std::string> path = form.value("path");
    if (path) {
        record.storePath = *path;
        record.hasPath = true;
    }

    // Tested ahead of the set, which lacks "upload", so the client hears about the wrong encoding
    // rather than an unknown action.
    if (*action == "upload")
        return reply(errorAnswer(400, "an upload is sent as multipart/form-data"));
    static const std::set<std::string, std::less<>> formActions{
        "list", "create_folder", "rename", "delete", "download"};
    if (!formActions.contains(*action))
        return reply(errorAnswer(400, "unknown action \"" + *action + "\""));
    if (!path)
        return reply(missingField("path"));
    if (*action == "list")
        return reply(commands.list(*path));
    if (*action == "delete")
        return reply(commands.remove(*path));
    if (*action == "download")
        return serveDownload(commands, *path, response);

    // Two actions are left here, create_folder and rename. A name added to the set without a
    // branch of its own above would fall through to createFolder.
    const std::string nameField = *action == "create_folder" ? "folder_name" : "new_name";
    const std::optional<std::string> name = form.value(nameField);
    if (!name)
        return reply(missingField(nameField));
    if (*action == "rename")
        return reply(commands.rename(*path, *name));
    // The record names the folder to be made, not its parent: path "a/b" and name "c" give
    // "a/b/c", an empty path gives "c".
    record.storePath = path->empty() ? *name : *path + "/" + *name;
    reply(commands.createFolder(*path, *name));
}

void handleForm(const StoreCommands &commands, httplib::Response &response, const httplib::ContentReader &reader)
{
    std::string body;
    bool tooLong = false;
    std::uint64_t drained = 0;
    const bool complete = reader([&](const char *data, std::size_t size) {
        currentRequest().bytesIn += size;
        // With 60,000 bytes held, a piece of 10,000 would make 70,000, above 65,536, so the whole
        // piece is dropped. From then on tooLong sends later pieces to the drain, even ones that
        // would still fit.
        if (!tooLong && body.size() + size <= limits::maxFormBody) {
            body.append(data, size);
            return true;
        }
        tooLong = true;
        drained += size;
        return drained <= limits::maxDrainedBytes;
    });
    // Tested before complete: a drain that passes its limit also ends the read early, and would
    // otherwise be answered 400 instead of 413.
    if (tooLong) {
        writeAnswer(response,
            errorAnswer(413, "the form body is longer than " + std::to_string(limits::maxFormBody) + " bytes"));
        return;
    }
    if (!complete) {
        writeAnswer(response, errorAnswer(400, "the request body was cut short"));
        return;
    }
    const std::optional<FormFields> form = FormFields::decode(body);
    if (!form) {
        writeAnswer(response, errorAnswer(400, "the form body is malformed"));
        return;
    }
    if (const std::string repeated = form->repeatedName(); !repeated.empty()) {
        writeAnswer(response, errorAnswer(400, "the field \"" + repeated + "\" is given twice"));
        return;
    }
    runCommand(commands, *form, response);
}

// A false from beginPart or partData stops the read. finish() runs in either case, is told whether
// the body was read to its end, and supplies the answer.
void handleUpload(const StoreCommands &commands, httplib::Response &response, const httplib::ContentReader &reader)
{
    RequestRecord &record = currentRequest();
    record.action = "upload";
    UploadSession session(commands.root());
    const bool complete
        = reader([&](const httplib::MultipartFormData &part) { return session.beginPart(part.name, part.filename); },
            [&](const char *data, std::size_t size) {
                // Counted before the session sees the data, so bytes it refuses are included; part
                // headers are not.
                record.bytesIn += size;
                return session.partData(data, size);
            });
    const Answer answer = session.finish(complete);
    if (const auto path = session.storePath()) {
        record.storePath = *path;
        record.hasPath = true;
    }
    writeAnswer(response, answer);
}

} // namespace

void writeAnswer(httplib::Response &response, const Answer &answer)
{
    response.status = answer.status;
    response.set_content(answer.json, jsonType);
}

void handleBodyRequest(const StoreCommands &commands, const httplib::Request &request, httplib::Response &response,
    const httplib::ContentReader &reader)
{
    if (request.method != "POST" || request.path != endpointPath) {
        drainBody(reader);
        // wrongAddress may set Allow on the response first; writeAnswer then sets the status and
        // body and leaves that header in place.
        writeAnswer(response, wrongAddress(request, response));
        return;
    }
    // cpp-httplib runs its multipart parser only for this exact prefix.
    if (request.is_multipart_form_data()) {
        handleUpload(commands, response, reader);
        return;
    }
    if (mediaType(request) != "application/x-www-form-urlencoded") {
        drainBody(reader);
        writeAnswer(
            response, errorAnswer(415, "send the command as application/x-www-form-urlencoded or multipart/form-data"));
        return;
    }
    handleForm(commands, response, reader);
}

void handleBodylessRequest(const httplib::Request &request, httplib::Response &response)
{
    writeAnswer(response, wrongAddress(request, response));
}

// An empty body is taken as the sign that the library set the status. Streamed and empty downloads
// have an empty body too, so call this for error statuses alone: a 200 would get the default error
// message.
bool fillLibraryError(httplib::Response &response)
{
    if (!response.body.empty())
        return false;
    std::string message;
    switch (response.status) {
    case 400:
        message = "the request is malformed";
        break;
    case 413:
        message = "the request body is too large";
        break;
    case 414:
        message = "the request line is too long";
        break;
    case 416:
        message = "the requested range can't be served";
        break;
    default:
        message = "the request failed";
    }
    writeAnswer(response, errorAnswer(response.status, message));
    return true;
}

} // namespace store
