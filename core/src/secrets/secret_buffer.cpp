/*
 * Zeroes memory that held secret text before it is released or reused. SecretBuffer owns one
 * exact-size heap block, and clear() zeroes size_ bytes of it, so data_ and size_ must change
 * together. The string helpers do the same for secrets passing through std::string.
 */
#include "secrets/secret_buffer.hpp"

#include <cstring>
#include <string.h>
#include <utility>

namespace vornalith {

void secure_zero(void* data, std::size_t size) noexcept {
    if (data != nullptr && size != 0) explicit_bzero(data, size);
}

void secure_clear(std::string& text) noexcept {
    // The whole capacity, so bytes left over from a longer earlier value go too.
    if (text.capacity() != 0) secure_zero(text.data(), text.capacity());
    text.clear();
}

void move_secret(std::string& to, std::string& from) noexcept {
    // Must come before the move: the assignment may free the old block of `to` or hand it to
    // `from`.
    secure_clear(to);
    to = std::move(from);
    secure_clear(from);
}

void move_secret(std::optional<std::string>& to, std::optional<std::string>& from) noexcept {
    if (to) secure_clear(*to);
    to = std::move(from);
    // A moved-from optional still holds a string, which is zeroed before reset() destroys it.
    if (from) secure_clear(*from);
    from.reset();
}

SecretBuffer::SecretBuffer(std::string_view text) : SecretBuffer(text.data(), text.size()) {}

SecretBuffer::SecretBuffer(const char* data, std::size_t size) : size_(size) {
    if (size_ == 0) return;
    data_ = std::make_unique<char[]>(size_);
    std::memcpy(data_.get(), data, size_);
}

SecretBuffer SecretBuffer::take(std::string& text) {
    SecretBuffer out(text);
    secure_clear(text);
    return out;
}

SecretBuffer::SecretBuffer(SecretBuffer&& other) noexcept
    : data_(std::move(other.data_)), size_(std::exchange(other.size_, 0)) {}

SecretBuffer& SecretBuffer::operator=(SecretBuffer&& other) noexcept {
    // Without this test, self-assignment would wipe the secret in clear() before moving it.
    if (this != &other) {
        clear();
        data_ = std::move(other.data_);
        size_ = std::exchange(other.size_, 0);
    }
    return *this;
}

SecretBuffer::~SecretBuffer() { clear(); }

void SecretBuffer::clear() noexcept {
    secure_zero(data_.get(), size_);
    data_.reset();
    size_ = 0;
}

}  // namespace vornalith
