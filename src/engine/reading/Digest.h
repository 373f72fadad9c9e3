#pragma once

#include <QString>
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

// What a manifest compares file contents by. SHA-256 is the default because standard
// tools (sha256sum, mtree, bsdtar) can check it; XXH128 is many times faster and is
// read by Pairview only.
enum class DigestKind : std::uint8_t { Sha256, Xxh128 };

inline constexpr std::size_t MaxDigestLength = 32;
using DigestBytes = std::array<unsigned char, MaxDigestLength>;

std::size_t digestLength(DigestKind kind);       // in bytes: 32 or 16
QString digestName(DigestKind kind);             // "SHA-256", "XXH128"
std::string_view digestKeyword(DigestKind kind); // "sha256digest", "xxh128digest"
std::string_view digestOption(DigestKind kind);  // "sha256", "xxh128" (--digest, comments)

// One digest at a time, fed in pieces. SHA-256 goes through OpenSSL, which uses the
// CPU's SHA instructions where there are any.
class Hasher {
public:
    explicit Hasher(DigestKind kind);
    ~Hasher();
    Hasher(const Hasher&) = delete;
    Hasher& operator=(const Hasher&) = delete;

    DigestKind kind() const { return kind_; }
    void start();
    void add(const void* data, std::size_t size);
    // The digest in its canonical byte order (big-endian for XXH128, as xxhsum prints it).
    DigestBytes finish();

private:
    struct State;
    DigestKind kind_;
    std::unique_ptr<State> state_;
};

// Lowercase hexadecimal of the first length bytes.
std::string digestHex(const DigestBytes& digest, std::size_t length);
