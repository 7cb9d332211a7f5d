// GapBuffer: a sequence with a movable gap, so that edits near the previous
// edit cost only the distance moved, not the size of the text.
#pragma once

#include <algorithm>
#include <cstddef>
#include <vector>

namespace velkor {

template <typename T> class GapBuffer {
public:
    std::size_t size() const { return m_data.size() - gapLength(); }

    T at(std::size_t index) const {
        return index < m_gapStart ? m_data[index] : m_data[index + gapLength()];
    }
    T& ref(std::size_t index) {
        return index < m_gapStart ? m_data[index] : m_data[index + gapLength()];
    }

    // Replaces `count` elements at `index` by `length` copies produced by fill(i).
    template <typename Fill>
    void replace(std::size_t index, std::size_t count, std::size_t length, Fill fill) {
        moveGap(index);
        m_gapEnd += count; // the removed elements join the gap
        if (gapLength() < length)
            grow(length);
        for (std::size_t i = 0; i < length; ++i)
            m_data[m_gapStart + i] = fill(i);
        m_gapStart += length;
    }

    // Copies [begin, end) into out.
    template <typename Out> void copy(std::size_t begin, std::size_t end, Out out) const {
        for (std::size_t i = begin; i < end && i < m_gapStart; ++i)
            *out++ = m_data[i];
        for (std::size_t i = std::max(begin, m_gapStart); i < end; ++i)
            *out++ = m_data[i + gapLength()];
    }

private:
    std::size_t gapLength() const { return m_gapEnd - m_gapStart; }

    void moveGap(std::size_t index) {
        if (index < m_gapStart) {
            std::move_backward(m_data.begin() + static_cast<std::ptrdiff_t>(index),
                               m_data.begin() + static_cast<std::ptrdiff_t>(m_gapStart),
                               m_data.begin() + static_cast<std::ptrdiff_t>(m_gapEnd));
            m_gapEnd -= m_gapStart - index;
            m_gapStart = index;
        } else if (index > m_gapStart) {
            const std::size_t distance = index - m_gapStart;
            std::move(m_data.begin() + static_cast<std::ptrdiff_t>(m_gapEnd),
                      m_data.begin() + static_cast<std::ptrdiff_t>(m_gapEnd + distance),
                      m_data.begin() + static_cast<std::ptrdiff_t>(m_gapStart));
            m_gapStart += distance;
            m_gapEnd += distance;
        }
    }

    void grow(std::size_t needed) {
        const std::size_t tail = m_data.size() - m_gapEnd;
        const std::size_t newGap = std::max<std::size_t>(needed, size() / 8 + 64);
        std::vector<T> data(m_gapStart + newGap + tail);
        std::copy(m_data.begin(), m_data.begin() + static_cast<std::ptrdiff_t>(m_gapStart),
                  data.begin());
        std::copy(m_data.begin() + static_cast<std::ptrdiff_t>(m_gapEnd), m_data.end(),
                  data.begin() + static_cast<std::ptrdiff_t>(m_gapStart + newGap));
        m_data = std::move(data);
        m_gapEnd = m_gapStart + newGap;
    }

    std::vector<T> m_data;
    std::size_t m_gapStart = 0;
    std::size_t m_gapEnd = 0;
};

} // namespace velkor
