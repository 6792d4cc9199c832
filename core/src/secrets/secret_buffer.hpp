#pragma once
// A secret held in memory: a heap buffer that is overwritten with zeros when it is released, never
// reallocated behind the caller's back and never copied implicitly. Read secrets into one just
// before use; never log or print its contents.
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace vornalith {

// Overwrites `size` bytes at `data` with zeros in a way the compiler cannot drop.
void secure_zero(void* data, std::size_t size) noexcept;
// Zeroes a string's whole capacity, then empties it.
void secure_clear(std::string& text) noexcept;
// Moves a secret text into `to`: the bytes `to` held and those a short text leaves behind in
// `from` are zeroed.
void move_secret(std::string& to, std::string& from) noexcept;
void move_secret(std::optional<std::string>& to, std::optional<std::string>& from) noexcept;

class SecretBuffer {
public:
    SecretBuffer() = default;
    explicit SecretBuffer(std::string_view text);
    SecretBuffer(const char* data, std::size_t size);
    // Copies `text` and zeroes the original.
    static SecretBuffer take(std::string& text);

    SecretBuffer(SecretBuffer&& other) noexcept;
    SecretBuffer& operator=(SecretBuffer&& other) noexcept;
    SecretBuffer(const SecretBuffer&) = delete;
    SecretBuffer& operator=(const SecretBuffer&) = delete;
    ~SecretBuffer();

    std::string_view view() const { return {data_.get(), size_}; }
    const char* data() const { return data_.get(); }
    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    SecretBuffer clone() const { return SecretBuffer(view()); }
    // Zeroes and releases the contents now.
    void clear() noexcept;

    friend bool operator==(const SecretBuffer& a, std::string_view b) { return a.view() == b; }

private:
    std::unique_ptr<char[]> data_;
    std::size_t size_ = 0;
};

}  // namespace vornalith
