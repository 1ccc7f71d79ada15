// The streaming multipart parser on its own: a body fed whole and the same
// body fed in pieces of random sizes give the same parts, names and bytes,
// part headers never pass their bound, and nothing reads outside the input.
//
// Input: a byte that seeds the piece sizes, then the body, whose boundary is
// "fuzz-boundary".

#include "multipart_parser.h"
#include "store_limits.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace {

void check(bool condition, const char *what)
{
    if (!condition) {
        std::fprintf(stderr, "invariant broken: %s\n", what);
        std::abort();
    }
}

struct Part {
    std::string name;
    std::string fileName;
    std::string data;

    bool operator==(const Part &) const = default;
};

struct Outcome {
    std::vector<Part> parts;
    bool failed = false;
    bool complete = false;

    bool operator==(const Outcome &) const = default;
};

Outcome parse(std::string_view body, std::uint32_t seed, bool whole)
{
    Outcome outcome;
    store::MultipartParser parser("fuzz-boundary",
        {[&](std::string_view name, std::string_view fileName) {
             check(name.size() + fileName.size() <= store::limits::maxPartHeaderBytes, "a part header over its bound");
             outcome.parts.push_back({std::string(name), std::string(fileName), {}});
             return outcome.parts.size() <= 64;
         },
            [&](const char *data, std::size_t size) {
                check(!outcome.parts.empty(), "part bytes before any part");
                check(size > 0, "an empty piece of part bytes");
                outcome.parts.back().data.append(data, size);
                return true;
            }});
    seed |= 1u;
    while (!body.empty()) {
        std::size_t piece = body.size();
        if (!whole) {
            seed = seed * 1103515245u + 12345u;
            piece = std::min<std::size_t>(body.size(), (seed >> 16) % 41 + 1);
        }
        // A copy of just this piece, so a read past it is caught.
        const std::vector<char> copy(body.begin(), body.begin() + std::ptrdiff_t(piece));
        body.remove_prefix(piece);
        if (!parser.feed(copy.data(), copy.size()))
            break;
    }
    outcome.failed = parser.failed();
    outcome.complete = parser.complete();
    check(!(outcome.failed && outcome.complete), "failed and complete at once");
    return outcome;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size < 1)
        return 0;
    const std::string_view body(reinterpret_cast<const char *>(data + 1), size - 1);
    const Outcome whole = parse(body, 0, true);
    const Outcome pieces = parse(body, data[0], false);
    check(whole == pieces, "pieces of a body parsed differently from the whole");
    return 0;
}
