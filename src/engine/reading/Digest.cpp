/*
 * Computes SHA-256 through OpenSSL or XXH128 through xxHash behind one interface, and turns
 * digests into hex. The kind given at construction picks the branch in each Hasher method. Data
 * flows from start through any number of add calls to finish; the constructor has already called
 * start, so only a reused Hasher needs it again.
 */
#include "engine/reading/Digest.h"

#include <openssl/evp.h>
#include <stdexcept>
#include <xxhash.h>

// Only the pointer for the chosen kind is set; both free functions accept the null other one. A
// throw in Hasher's constructor still frees what was allocated.
struct Hasher::State {
    EVP_MD_CTX* sha = nullptr;
    XXH3_state_t* xxh = nullptr;
    ~State() {
        EVP_MD_CTX_free(sha);
        XXH3_freeState(xxh);
    }
};

namespace {
// Fetched once: the implicit fetch of EVP_sha256() costs a lookup at every start.
const EVP_MD* sha256() {
    // A failed fetch stays null for the whole process, so every later SHA-256 Hasher throws.
    static EVP_MD* md = EVP_MD_fetch(nullptr, "SHA256", nullptr);
    return md;
}
} // namespace

std::size_t digestLength(DigestKind kind) {
    return kind == DigestKind::Sha256 ? 32 : 16;
}

QString digestName(DigestKind kind) {
    return kind == DigestKind::Sha256 ? QStringLiteral("SHA-256") : QStringLiteral("XXH128");
}

std::string_view digestKeyword(DigestKind kind) {
    return kind == DigestKind::Sha256 ? "sha256digest" : "xxh128digest";
}

std::string_view digestOption(DigestKind kind) {
    return kind == DigestKind::Sha256 ? "sha256" : "xxh128";
}

Hasher::Hasher(DigestKind kind) : kind_(kind), state_(std::make_unique<State>()) {
    if (kind_ == DigestKind::Sha256) {
        state_->sha = EVP_MD_CTX_new();
        if (!state_->sha || !sha256()) throw std::runtime_error("SHA-256 is not available");
    } else {
        state_->xxh = XXH3_createState();
        if (!state_->xxh) throw std::bad_alloc();
    }
    start();
}

Hasher::~Hasher() = default;

void Hasher::start() {
    if (kind_ == DigestKind::Sha256)
        EVP_DigestInit_ex(state_->sha, sha256(), nullptr);
    else
        XXH3_128bits_reset(state_->xxh);
}

void Hasher::add(const void* data, std::size_t size) {
    if (kind_ == DigestKind::Sha256)
        EVP_DigestUpdate(state_->sha, data, size);
    else
        XXH3_128bits_update(state_->xxh, data, size);
}

DigestBytes Hasher::finish() {
    // Zeroed because XXH128 fills just the first 16 of the 32 bytes.
    DigestBytes out{};
    if (kind_ == DigestKind::Sha256) {
        unsigned int length = 0;
        EVP_DigestFinal_ex(state_->sha, out.data(), &length);
    } else {
        XXH128_canonical_t c;
        XXH128_canonicalFromHash(&c, XXH3_128bits_digest(state_->xxh));
        static_assert(sizeof c.digest == 16);
        std::copy(std::begin(c.digest), std::end(c.digest), out.begin());
    }
    return out;
}

std::string digestHex(const DigestBytes& digest, std::size_t length) {
    static constexpr char Hex[] = "0123456789abcdef";
    std::string s;
    s.reserve(length * 2);
    for (std::size_t i = 0; i < length; ++i) {
        // High half first: byte 0xa7 gives "a7". length must not exceed MaxDigestLength.
        s.push_back(Hex[digest[i] >> 4]);
        s.push_back(Hex[digest[i] & 15]);
    }
    return s;
}
