// What the fuzz targets share: a program folder of their own, and the splitting of one input into the
// parts a target feeds to the program (several files, a choice and a text, ...).
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace fuzz {

// The program folder of the process: a fresh folder (in /dev/shm when there is one, so that the many
// small writes of a run stay in memory) that the program-folder seam points at, removed when the
// process ends. Made on the first call.
const std::string& ProgramFolder();

// Starts the application log as the program does, but with its writer dropping every line, so that
// the lines the code under test queues are formatted and taken, never piled up or written.
void StartDiscardingLog();

// Writes a file below the program folder (its folders are made), replacing it whole.
void WriteProgramFile(const std::string& relative, std::string_view bytes);
// Removes a file or folder below the program folder, with everything in it.
void RemoveProgramFile(const std::string& relative);

// A property of the code under test that does not hold: said on the standard error, then the process
// aborts, which libFuzzer and the replay report as a finding.
[[noreturn]] void Fail(const std::string& what);

// The input as text.
inline std::string_view AsText(const uint8_t* data, size_t size) {
    return size ? std::string_view(reinterpret_cast<const char*>(data), size) : std::string_view();
}

// The most an answer of the service may hold: an HTTPS answer (CMyCurl::kMaxAnswerBytes); a body of the
// message channel may hold twice as much.
inline constexpr size_t kMaxAnswerBytes = size_t{32} << 20;

// The text an input stands for. An input that begins with a zero byte is written in pieces: after the
// zero byte each piece is a count and a length (two bytes each, low byte first) and that many bytes,
// which the text holds `count` times in a row; in a piece repeated, each byte 0x01 stands for the
// repetition's number (0, 1, 2, ... in decimal), so that the entries can differ. A piece cut short by
// the input's end is taken once, as far as it goes. The text ends at `maxBytes`. Any other input is
// the text itself. So a few bytes stand for an answer of megabytes (10,000 servers, each written once),
// which libFuzzer, growing its inputs a little at a time from its seeds, would not make. `storage`
// holds an expanded text.
std::string_view ExpandedText(const uint8_t* data, size_t size, size_t maxBytes, std::string& storage);

// Cuts the text at each `separator` into at most `maxParts` parts (the last part keeps the rest).
std::vector<std::string_view> Split(std::string_view text, std::string_view separator, size_t maxParts);

// Takes leading bytes off an input: a choice byte, then the rest.
class InputReader {
public:
    InputReader(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    // The next byte, 0 once the input is used up.
    uint8_t Byte() { return pos_ < size_ ? data_[pos_++] : 0; }
    // Up to `n` bytes (fewer at the end).
    std::string_view Take(size_t n) {
        n = std::min(n, size_ - pos_);
        std::string_view part(reinterpret_cast<const char*>(data_) + pos_, n);
        pos_ += n;
        return part;
    }
    std::string_view Rest() { return Take(size_ - pos_); }
    size_t Left() const { return size_ - pos_; }

private:
    const uint8_t* data_;
    size_t size_;
    size_t pos_ = 0;
};

}  // namespace fuzz
