// The store's request handling without sockets: the engine's request reader
// (HTTP parser with the store's limits, cross-site rules, form and multipart
// bodies) takes a request from memory, in pieces of random sizes, over a
// small store tree. After every request nothing outside the root has
// changed, no temporary upload file is left, and the answer and the log line
// are well formed.
//
// Input: a mode byte, a byte that seeds the read sizes, then
//   mode 0: an application/x-www-form-urlencoded body,
//   mode 1: a multipart/form-data body with the boundary "fuzz-boundary",
//   mode 2: a whole raw request,
//   mode 3: form fields separated by NUL bytes (name, value, name, ...),
//           encoded by the client's encoder and decoded back by the store's.

#include "form_body.h"
#include "form_encoding.h"
#include "request_log.h"
#include "request_reader.h"
#include "store_limits.h"
#include "store_paths.h"
#include "store_request.h"
#include "upload_session.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>

namespace fs = std::filesystem;

namespace {

void check(bool condition, const char *what)
{
    if (!condition) {
        std::fprintf(stderr, "invariant broken: %s\n", what);
        std::abort();
    }
}

constexpr std::string_view boundary = "fuzz-boundary";

// The engine's request path without a socket: the bytes go to the same
// RequestReader the engine feeds, in pieces of random sizes, kept in a
// bounded buffer as the engine keeps them.
struct Served {
    std::string response;
    std::string logLine;
};

const store::HostPolicy &policy()
{
    static const store::HostPolicy made{8080, {"store.example"}};
    return made;
}

Served serve(const store::StoreCommands &commands, std::string_view request, std::uint32_t seed)
{
    static store::UploadSlots uploads{store::limits::maxConnections};
    store::RequestReader reader(commands, policy(), uploads);
    std::string buffer;
    std::optional<store::Reply> reply;
    seed |= 1u;
    while (!reply) {
        if (request.empty()) {
            reply = reader.end(false);
            break;
        }
        // Short reads, as a socket gives them, move the split points.
        seed = seed * 1103515245u + 12345u;
        const std::size_t room = store::limits::maxReadBuffer - buffer.size();
        const std::size_t piece = std::min<std::size_t>({room, request.size(), (seed >> 16) % 97 + 1});
        check(piece > 0, "the engine's buffer filled up without an answer");
        buffer.append(request.substr(0, piece));
        request.remove_prefix(piece);
        std::size_t used = 0;
        const auto step = reader.feed(buffer.data(), buffer.size(), used);
        check(used <= buffer.size(), "the reader used more than it was given");
        buffer.erase(0, used);
        if (step == store::RequestReader::Step::Run)
            reader.run();
        if (step == store::RequestReader::Step::Run || step == store::RequestReader::Step::Reply)
            reply = std::move(reader.reply());
    }
    Served served;
    if (!reply)
        return served; // nothing of a request arrived
    served.response = reply->head() + reply->body();
    const std::uint64_t bodyBytes = reply->download.ok() ? reply->download.size : reply->body().size();
    served.logLine
        = store::formatLogLine(reader.record(), reply->status(), bodyBytes, std::chrono::system_clock::now());
    return served;
}

struct Tree {
    fs::path base;
    fs::path root;
    fs::path outside;
};

// Removes the tree when the fuzzer ends without a finding.
struct TreeRemover {
    fs::path base;
    ~TreeRemover()
    {
        std::error_code ignored;
        fs::remove_all(base, ignored);
    }
};

void writeFile(const fs::path &path, std::string_view content)
{
    std::ofstream(path, std::ios::binary) << content;
}

std::string readFile(const fs::path &path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Every request starts from the same tree, so that a crash replays.
void resetTree(const Tree &tree)
{
    fs::remove_all(tree.root);
    fs::create_directories(tree.root / "docs" / "2024");
    writeFile(tree.root / "a.txt", "hello");
    writeFile(tree.root / "docs" / "note.txt", "note");
    fs::create_directory_symlink("../outside", tree.root / "out");
    fs::create_directory_symlink("docs", tree.root / "in");
}

const Tree &tree()
{
    static const Tree made = [] {
        Tree t;
        // In memory where there is /dev/shm: uploads sync their files.
        std::string pattern = fs::is_directory("/dev/shm") ? "/dev/shm/store-fuzz-XXXXXX" : "/tmp/store-fuzz-XXXXXX";
        check(mkdtemp(pattern.data()) != nullptr, "can't create a temporary folder");
        t.base = pattern;
        t.root = t.base / "root";
        t.outside = t.base / "outside";
        fs::create_directories(t.outside);
        writeFile(t.outside / "secret.txt", "outside the store");
        resetTree(t);
        return t;
    }();
    static const TreeRemover remover{made.base};
    return made;
}

const store::StoreCommands &commands()
{
    static const store::StoreCommands instance([] {
        std::string error;
        std::optional<store::StoreRoot> root = store::StoreRoot::open(tree().root, error);
        check(root.has_value(), "can't open the store root");
        return store::StoreCommands(std::move(*root));
    }());
    return instance;
}

std::string requestWithBody(std::string_view contentType, std::string_view body)
{
    std::string request = "POST /kestrova/api.php HTTP/1.1\r\nHost: 127.0.0.1:8080\r\nContent-Type: ";
    request += contentType;
    request += "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n";
    request += body;
    return request;
}

// The client's encoder and the store's decoder agree on every field.
std::string clientForm(std::string_view input)
{
    OutgoingFormFields fields;
    QList<QByteArray> pieces = QByteArray(input.data(), qsizetype(input.size())).split('\0');
    for (qsizetype i = 0; i + 1 < pieces.size(); i += 2)
        fields.append({QString::fromUtf8(pieces[i]), QString::fromUtf8(pieces[i + 1])});
    const QByteArray body = formUrlEncodeFields(fields);
    const std::optional<store::FormBody> decoded = store::FormBody::decode(body.toStdString());
    if (fields.isEmpty()) {
        check(decoded.has_value(), "an empty form did not decode");
        return {};
    }
    // A field without a name can't be sent; the store refuses the whole form.
    bool anyUnnamed = false;
    for (const auto &field : fields)
        anyUnnamed |= field.first.isEmpty();
    check(decoded.has_value() != anyUnnamed, "the store misread the client's form");
    if (decoded) {
        for (const auto &[name, value] : fields) {
            const std::optional<std::string> got = decoded->value(name.toUtf8().toStdString());
            check(got.has_value(), "a field the client sent is missing");
            if (decoded->repeatedName().empty())
                check(*got == value.toUtf8().toStdString(), "a value changed between client and store");
        }
    }
    return body.toStdString();
}

void checkAfterRequest(std::string response, const std::string &logLine, bool wellFormed)
{
    // Nothing outside the root was touched, not even through the link.
    std::size_t outsideEntries = 0;
    for ([[maybe_unused]] const auto &entry : fs::directory_iterator(tree().outside))
        ++outsideEntries;
    check(outsideEntries == 1, "an entry appeared outside the store");
    check(readFile(tree().outside / "secret.txt") == "outside the store", "a file outside the store changed");

    for (const auto &entry : fs::recursive_directory_iterator(tree().root))
        check(!store::isUploadTempName(entry.path().filename().string()), "a temporary upload file was left");

    // A raw request may end before its request line: then there is nothing to answer.
    if (response.empty() && !wellFormed)
        return;
    check(response.starts_with("HTTP/1.1 "), "no status line in the answer");
    const std::size_t headEnd = response.find("\r\n\r\n");
    check(headEnd != std::string::npos, "an answer head without its end");
    const std::string head = response.substr(0, headEnd + 2); // each field with its line break
    const std::string body = response.substr(headEnd + 4);
    check(head.find("Connection: close\r\n") != std::string::npos, "an answer that keeps its connection");
    check(head.find("Content-Range") == std::string::npos && !head.starts_with("HTTP/1.1 206"), "a partial answer");
    if (head.find("Content-Type: application/json") != std::string::npos) {
        check(body.starts_with('{') && body.ends_with('}'), "a JSON answer that is not an object");
        check(store::isValidUtf8(body), "a JSON answer that is not UTF-8");
        check(head.find("Content-Length: " + std::to_string(body.size()) + "\r\n") != std::string::npos,
            "a Content-Length that is not the body's");
    }
    if (!logLine.empty()) {
        for (const char c : logLine)
            check(static_cast<unsigned char>(c) >= 0x20 && c != 0x7F, "a control character in the log line");
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size < 2)
        return 0;
    const std::uint8_t mode = data[0] % 4;
    const std::uint8_t seed = data[1];
    const std::string_view input(reinterpret_cast<const char *>(data + 2), size - 2);

    std::string request;
    switch (mode) {
    case 0:
        request = requestWithBody("application/x-www-form-urlencoded", input);
        break;
    case 1:
        request = requestWithBody("multipart/form-data; boundary=" + std::string(boundary), input);
        break;
    case 2:
        request = std::string(input);
        break;
    case 3:
        request = requestWithBody("application/x-www-form-urlencoded", clientForm(input));
        break;
    }

    tree();
    const Served served = serve(commands(), request, seed);
    checkAfterRequest(served.response, served.logLine, mode != 2);
    resetTree(tree());
    return 0;
}
