// Initialized data as DB/DW/DD/DQ/DT and structure or record instances produce it: bytes with
// their fixups, a gap (?), or a repeated block (DUP). The data statements build pieces, the
// segment image receives them, and the listing shows them.
#pragma once

#include "mk/object_image.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <iterator>
#include <memory>
#include <vector>

namespace velkor::mk {

// A data item's bytes. Most items are a number or a short string: their bytes stay inline, so
// that a data statement allocates nothing per item; longer ones go to the heap.
class ItemBytes {
public:
    ItemBytes() = default;
    ItemBytes(const ItemBytes& other) { append(other.begin(), other.end()); }
    ItemBytes& operator=(const ItemBytes& other) {
        if (this != &other) {
            clear();
            append(other.begin(), other.end());
        }
        return *this;
    }
    ItemBytes(ItemBytes&& other) noexcept { take(other); }
    ItemBytes& operator=(ItemBytes&& other) noexcept {
        if (this != &other)
            take(other);
        return *this;
    }
    ItemBytes& operator=(const std::vector<uint8_t>& bytes) {
        clear();
        append(bytes.data(), bytes.data() + bytes.size());
        return *this;
    }

    uint8_t* data() { return heap_ ? heap_.get() : inline_.data(); }
    const uint8_t* data() const { return heap_ ? heap_.get() : inline_.data(); }
    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    uint8_t* begin() { return data(); }
    uint8_t* end() { return data() + size_; }
    const uint8_t* begin() const { return data(); }
    const uint8_t* end() const { return data() + size_; }
    uint8_t& operator[](std::size_t i) { return data()[i]; }
    uint8_t operator[](std::size_t i) const { return data()[i]; }

    void clear() { size_ = 0; }
    void push_back(uint8_t b) {
        reserve(size_ + 1);
        data()[size_++] = b;
    }
    template <class Iterator> void append(Iterator first, Iterator last) {
        reserve(size_ + static_cast<std::size_t>(std::distance(first, last)));
        uint8_t* out = data() + size_;
        for (; first != last; ++first, ++size_)
            *out++ = static_cast<uint8_t>(*first);
    }
    void append(std::size_t count, uint8_t value) {
        reserve(size_ + count);
        std::fill_n(data() + size_, count, value);
        size_ += count;
    }
    void resize(std::size_t count, uint8_t value) {
        if (count > size_)
            append(count - size_, value);
        else
            size_ = count;
    }
    void reserve(std::size_t count) {
        if (count <= capacity())
            return;
        const std::size_t grown = std::max(count, capacity() * 2);
        auto heap = std::make_unique<uint8_t[]>(grown);
        std::copy_n(data(), size_, heap.get());
        heap_ = std::move(heap);
        heap_capacity_ = grown;
    }

private:
    static constexpr std::size_t kInline = 16;
    std::size_t capacity() const { return heap_ ? heap_capacity_ : kInline; }
    void take(ItemBytes& other) {
        heap_ = std::move(other.heap_);
        heap_capacity_ = other.heap_capacity_;
        size_ = other.size_;
        if (!heap_)
            std::copy_n(other.inline_.data(), size_, inline_.data());
        other.size_ = 0;
    }
    std::size_t size_ = 0;
    std::size_t heap_capacity_ = 0;
    std::unique_ptr<uint8_t[]> heap_;
    std::array<uint8_t, kInline> inline_;
};

struct DataPiece {
    enum class Kind : uint8_t { Bytes, Gap, Dup } kind = Kind::Bytes;
    ItemBytes bytes;
    std::vector<PendingFixup> fixups; // Bytes: offsets within bytes
    uint32_t gap = 0;
    uint32_t count = 0;
    std::vector<DataPiece> inner;
    uint64_t size() const;
    bool all_gap() const;
    bool has_fixups() const;
};

// Bytes of data pieces, DUP blocks expanded.
uint64_t total_size(const std::vector<DataPiece>& pieces);

} // namespace velkor::mk
