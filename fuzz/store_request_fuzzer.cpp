// The store's request handling without sockets: cpp-httplib's own request
// processing reads a request from memory, in pieces of random sizes, and
// routes it to the store's handlers over a small store tree. After every
// request nothing outside the root has changed, no temporary upload file is
// left, and the answer and the log line are well formed.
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
#include "store_handlers.h"
#include "store_limits.h"
#include "store_paths.h"
#include "upload_session.h"

#include <httplib.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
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

class MemoryStream final : public httplib::Stream
{
public:
    MemoryStream(std::string_view request, std::uint8_t seed)
        : m_request(request)
        , m_seed(seed | 1u)
    { }

    bool is_readable() const override { return true; }
    bool is_writable() const override { return true; }
    ssize_t read(char *ptr, std::size_t size) override
    {
        // Short reads, as a socket gives them, move the body's split points.
        m_seed = m_seed * 1103515245u + 12345u;
        const std::size_t piece = std::min<std::size_t>({size, m_request.size(), (m_seed >> 16) % 97 + 1});
        std::memcpy(ptr, m_request.data(), piece);
        m_request.remove_prefix(piece);
        return ssize_t(piece);
    }
    ssize_t write(const char *ptr, std::size_t size) override
    {
        m_written.append(ptr, size);
        return ssize_t(size);
    }
    void get_remote_ip_and_port(std::string &ip, int &port) const override
    {
        ip = "127.0.0.1";
        port = 40000;
    }
    void get_local_ip_and_port(std::string &ip, int &port) const override
    {
        ip = "127.0.0.1";
        port = 8080;
    }
    socket_t socket() const override { return INVALID_SOCKET; }

    const std::string &written() const { return m_written; }

private:
    std::string_view m_request;
    std::uint32_t m_seed;
    std::string m_written;
};

// Wired as StoreServer wires its cpp-httplib server; process_request is the
// library's entry point for one request on an open connection.
class InMemoryStore : public httplib::Server
{
public:
    explicit InMemoryStore(store::StoreCommands commands)
        : m_commands(std::move(commands))
    {
        set_keep_alive_max_count(1);
        set_payload_max_length(store::limits::maxPayload);
        using HandlerResponse = httplib::Server::HandlerResponse;
        set_pre_routing_handler([](const httplib::Request &request, httplib::Response &response) {
            store::beginRequest();
            const bool body = request.method == "POST" || request.method == "PUT" || request.method == "PATCH"
                || request.method == "DELETE";
            if (body)
                return HandlerResponse::Unhandled;
            store::handleBodylessRequest(request, response);
            return HandlerResponse::Handled;
        });
        auto bodyHandler = [this](const httplib::Request &request, httplib::Response &response,
                               const httplib::ContentReader &reader) {
            store::handleBodyRequest(m_commands, request, response, reader);
        };
        Post(".*", bodyHandler);
        Put(".*", bodyHandler);
        Patch(".*", bodyHandler);
        Delete(".*", bodyHandler);
        set_error_handler(HandlerWithResponse([](const httplib::Request &, httplib::Response &response) {
            return store::fillLibraryError(response) ? HandlerResponse::Handled : HandlerResponse::Unhandled;
        }));
        set_exception_handler([](const httplib::Request &, httplib::Response &response, std::exception_ptr) {
            store::writeAnswer(response, store::errorAnswer(500, "the store failed on this request"));
        });
        set_logger([this](const httplib::Request &, const httplib::Response &response) {
            m_logLine = store::formatLogLine(
                store::currentRequest(), response.status, response.body.size(), std::chrono::system_clock::now());
            store::currentRequest() = store::RequestRecord();
        });
    }

    std::string serve(MemoryStream &stream)
    {
        m_logLine.clear();
        bool closed = false;
        process_request(stream, true, closed, nullptr);
        return m_logLine;
    }

private:
    store::StoreCommands m_commands;
    std::string m_logLine;
};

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

InMemoryStore &server()
{
    static InMemoryStore instance([] {
        std::string error;
        std::optional<store::StoreRoot> root = store::StoreRoot::open(tree().root, error);
        check(root.has_value(), "can't open the store root");
        return store::StoreCommands(std::move(*root));
    }());
    return instance;
}

std::string requestWithBody(std::string_view contentType, std::string_view body)
{
    std::string request = "POST /kestrova/api.php HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: ";
    request += contentType;
    request += "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n";
    request += body;
    return request;
}

// The client's encoder and the store's decoder agree on every field.
std::string clientForm(std::string_view input)
{
    FormFields fields;
    QList<QByteArray> pieces = QByteArray(input.data(), qsizetype(input.size())).split('\0');
    for (qsizetype i = 0; i + 1 < pieces.size(); i += 2)
        fields.append({QString::fromUtf8(pieces[i]), QString::fromUtf8(pieces[i + 1])});
    const QByteArray body = formUrlEncodeFields(fields);
    const std::optional<store::FormFields> decoded = store::FormFields::decode(body.toStdString());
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
    while (response.starts_with("HTTP/1.1 100 ") && response.find("\r\n\r\n") != std::string::npos)
        response.erase(0, response.find("\r\n\r\n") + 4); // an interim answer to Expect
    // The store's own JSON, unless the library re-encoded it (a range, compression).
    const std::size_t headEnd = response.find("\r\n\r\n");
    const std::string head = response.substr(0, headEnd);
    const std::string body = headEnd == std::string::npos ? std::string() : response.substr(headEnd + 4);
    if (head.find("Content-Type: application/json") != std::string::npos && !body.empty()
        && head.find("Content-Encoding") == std::string::npos && !head.starts_with("HTTP/1.1 206")) {
        check(body.starts_with('{') && body.ends_with('}'), "a JSON answer that is not an object");
        check(store::isValidUtf8(body), "a JSON answer that is not UTF-8");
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
    MemoryStream stream(request, seed);
    const std::string logLine = server().serve(stream);
    checkAfterRequest(stream.written(), logLine, mode != 2);
    resetTree(tree());
    return 0;
}
