#include "store_paths.h"

#include "store_limits.h"

#include <algorithm>
#include <random>

#ifdef _WIN32
#include <cctype>
#endif

namespace fs = std::filesystem;

namespace store {

namespace {

constexpr std::string_view tempPrefix = ".upload-";
constexpr std::string_view tempSuffix = ".part";

bool hasControlCharacter(std::string_view text)
{
    return std::any_of(text.begin(), text.end(), [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return byte < 0x20 || byte == 0x7F;
    });
}

#ifdef _WIN32
// Names Windows refuses or treats as devices.
std::string windowsNameProblem(std::string_view name)
{
    if (name.find_first_of("<>\"|?*") != std::string_view::npos)
        return "contains one of < > \" | ? *";
    if (name.back() == '.' || name.back() == ' ')
        return "ends with '.' or a space";
    std::string stem(name.substr(0, name.find('.')));
    std::transform(stem.begin(), stem.end(), stem.begin(), [](char c) { return char(std::toupper(c)); });
    static const char *const devices[] = {"CON", "PRN", "AUX", "NUL", "COM1", "COM2", "COM3", "COM4", "COM5", "COM6",
        "COM7", "COM8", "COM9", "LPT1", "LPT2", "LPT3", "LPT4", "LPT5", "LPT6", "LPT7", "LPT8", "LPT9"};
    for (const char *device : devices) {
        if (stem == device)
            return "is a device name";
    }
    return {};
}
#endif

} // namespace

bool isValidUtf8(std::string_view text)
{
    std::size_t i = 0;
    while (i < text.size()) {
        const auto lead = static_cast<unsigned char>(text[i]);
        std::size_t length;
        char32_t codePoint;
        if (lead < 0x80) {
            ++i;
            continue;
        } else if ((lead & 0xE0) == 0xC0) {
            length = 2;
            codePoint = lead & 0x1F;
        } else if ((lead & 0xF0) == 0xE0) {
            length = 3;
            codePoint = lead & 0x0F;
        } else if ((lead & 0xF8) == 0xF0) {
            length = 4;
            codePoint = lead & 0x07;
        } else {
            return false;
        }
        if (i + length > text.size())
            return false;
        for (std::size_t k = 1; k < length; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xC0) != 0x80)
                return false;
            codePoint = (codePoint << 6) | (next & 0x3F);
        }
        static constexpr char32_t smallest[] = {0, 0, 0x80, 0x800, 0x10000};
        if (codePoint < smallest[length] || codePoint > 0x10FFFF || (codePoint >= 0xD800 && codePoint <= 0xDFFF))
            return false;
        i += length;
    }
    return true;
}

fs::path pathFromUtf8(std::string_view text)
{
    return fs::path(std::u8string(reinterpret_cast<const char8_t *>(text.data()), text.size()));
}

std::string utf8FromPath(const fs::path &path)
{
    const std::u8string text = path.u8string();
    return std::string(reinterpret_cast<const char *>(text.data()), text.size());
}

std::string nameProblem(std::string_view name)
{
    if (name.empty())
        return "is empty";
    if (name == "." || name == "..")
        return "must not be '.' or '..'";
    if (name.size() > limits::maxNameBytes)
        return "is longer than " + std::to_string(limits::maxNameBytes) + " bytes";
    if (!isValidUtf8(name))
        return "is not valid UTF-8";
    if (name.find_first_of("/\\") != std::string_view::npos)
        return "contains '/' or '\\'";
    if (hasControlCharacter(name))
        return "contains a control character";
    // One rule on every platform: a colon makes a drive letter or an NTFS
    // stream on Windows.
    if (name.find(':') != std::string_view::npos)
        return "contains ':'";
    if (isUploadTempName(name))
        return "is reserved for the store's temporary files";
#ifdef _WIN32
    return windowsNameProblem(name);
#else
    return {};
#endif
}

bool isUploadTempName(std::string_view name)
{
    return name.size() >= tempPrefix.size() + tempSuffix.size() && name.starts_with(tempPrefix)
        && name.ends_with(tempSuffix);
}

std::string makeUploadTempName()
{
    static constexpr char hex[] = "0123456789abcdef";
    std::random_device random;
    std::string name(tempPrefix);
    for (int i = 0; i < 16; ++i)
        name += hex[random() & 0xF];
    name += tempSuffix;
    return name;
}

StoreRoot::StoreRoot(fs::path dir)
    : _dir(std::move(dir))
{ }

std::optional<StoreRoot> StoreRoot::open(const fs::path &dir, std::string &error)
{
    std::error_code ec;
    fs::path canonical = fs::canonical(dir, ec);
    if (ec || !fs::is_directory(canonical, ec)) {
        error = "the store's root \"" + utf8FromPath(dir) + "\" is not an existing folder";
        return std::nullopt;
    }
    return StoreRoot(std::move(canonical));
}

Location StoreRoot::locate(std::string_view storePath) const
{
    Location location;
    location.storePath = std::string(storePath);
    location.path = _dir;
    auto refuse = [&](std::string why) {
        location.problem = Location::Problem::Invalid;
        location.error = std::move(why);
        return location;
    };
    if (storePath.empty()) {
        location.isRoot = true;
        return location;
    }
    if (storePath.size() > limits::maxPathBytes)
        return refuse("the path is longer than " + std::to_string(limits::maxPathBytes) + " bytes");
    if (!isValidUtf8(storePath))
        return refuse("the path is not valid UTF-8");
    if (storePath.front() == '/')
        return refuse("the path must be relative to the store's root (no leading '/')");
    if (storePath.find('\\') != std::string_view::npos)
        return refuse("the path must not contain '\\'");

    std::size_t start = 0;
    while (start <= storePath.size()) {
        const std::size_t end = std::min(storePath.find('/', start), storePath.size());
        const std::string_view name = storePath.substr(start, end - start);
        if (name.empty())
            return refuse("the path has an empty name in it (a '//' or a trailing '/')");
        if (const std::string problem = nameProblem(name); !problem.empty())
            return refuse("a name in the path " + problem);
        location.path /= pathFromUtf8(name);
        start = end + 1;
    }
    return _confined(std::move(location));
}

Location StoreRoot::child(const Location &folder, std::string_view name, std::string_view field) const
{
    Location location;
    if (const std::string problem = nameProblem(name); !problem.empty()) {
        location.problem = Location::Problem::Invalid;
        location.error = std::string(field) + " " + problem;
        return location;
    }
    location.path = folder.path / pathFromUtf8(name);
    location.storePath = folder.storePath.empty() ? std::string(name) : folder.storePath + "/" + std::string(name);
    return _confined(std::move(location));
}

bool StoreRoot::resolvesInside(const fs::path &path) const
{
    std::error_code ec;
    const fs::path resolved = fs::weakly_canonical(path, ec);
    if (ec)
        return false;
    return std::mismatch(_dir.begin(), _dir.end(), resolved.begin(), resolved.end()).first == _dir.end();
}

Location StoreRoot::_confined(Location location) const
{
    if (!resolvesInside(location.path)) {
        location.problem = Location::Problem::Outside;
        location.error = "the path leads outside the store";
        return location;
    }
    std::error_code ec;
    location.isRoot = fs::equivalent(location.path, _dir, ec);
    return location;
}

} // namespace store
