#pragma once

#include "file_io.h"
#include "store_answer.h"
#include "store_paths.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>

namespace store {

/// One upload, fed part by part by a multipart reader.
///
/// The "action" and "path" fields must come before the "file" part (the
/// client sends action, path, file): the target is known when the file's
/// bytes start, so they stream straight into a temporary file in the target
/// folder and nothing big is held in memory. That file replaces the target
/// only when the whole body has arrived; any other ending removes it. The
/// folder is held open from the start, so both happen in it even when it is
/// renamed or moved meanwhile.
class UploadSession
{
public:
    explicit UploadSession(const StoreRoot &root);
    ~UploadSession();
    UploadSession(const UploadSession &) = delete;
    UploadSession &operator=(const UploadSession &) = delete;

    /// A part begins; false stops reading the body.
    bool beginPart(std::string_view name, std::string_view fileName);

    /// Bytes of the current part; false stops reading the body.
    bool partData(const char *data, std::size_t size);

    /// The answer once reading has ended; `complete` is false when the body
    /// was cut short or malformed.
    Answer finish(bool complete);

    /// For the log: the target's store path, or the path field, when known.
    std::optional<std::string> storePath() const;

private:
    enum class Part { None, Action, Path, File, Ignored };

    void _refuse(Answer answer);
    void _dropTempFile();
    bool _startFile(std::string_view fileName);
    void _appendField(std::optional<std::string> &field, std::string_view name, const char *data, std::size_t size);
    void _write(const char *data, std::size_t size);
    std::optional<Answer> _targetRefusal() const;
    mode_t _finalMode() const;

    const StoreRoot &_root;
    Part _part = Part::None;
    int _parts = 0;
    std::optional<std::string> _action;
    std::optional<std::string> _path;
    std::optional<Answer> _refusal;
    std::uint64_t _drained = 0;
    bool _fileSeen = false;
    Location _target;
    UniqueFd _folder;
    std::string _tempName;
    UniqueFd _temp;
};

/// The file name as the user's system had it: the client writes a double
/// quote as %22, as browsers do. Restored, so that the refusal (Windows'
/// rules hold for every new name) names the character. A line break, sent as %0D%0A, stays that text: CR, LF and CR LF
/// all look the same on the wire, and no name holds a control character.
std::string restoredFileName(std::string_view fileName);

} // namespace store
