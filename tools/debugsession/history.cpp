// Checkpoints by shared pages, the key journal, and going back by running forward again.
#include "debugsession/history.h"

#include <algorithm>
#include <cstring>

namespace velkor::debugsession {

void History::clear() {
    checkpoints_.clear();
    keys_.clear();
}

void History::checkpoint(const machine::Machine& machine, bool pinned) {
    // A host that put the machine back in time (a snapshot restored) left keys in the future.
    while (!keys_.empty() && keys_.back().at > machine.instructions())
        keys_.pop_back();
    add_checkpoint(machine, position(machine), pinned);
    thin();
}

void History::add_checkpoint(const machine::Machine& machine, Position at, bool pinned) {
    // The timeline has one end: anything recorded after now belongs to a past that is gone.
    while (!checkpoints_.empty() && checkpoints_.back().at > at)
        checkpoints_.pop_back();
    const Checkpoint* previous = checkpoints_.empty() ? nullptr : &checkpoints_.back();
    Checkpoint next{at, pinned, machine.save_state(), {}};
    const uint8_t* memory = machine.memory().data();
    for (size_t i = 0; i < kPages; ++i) {
        const uint8_t* bytes = memory + i * kPageSize;
        if (previous != nullptr &&
            std::memcmp(previous->pages[i]->bytes.data(), bytes, kPageSize) == 0) {
            next.pages[i] = previous->pages[i];
            continue;
        }
        auto page = std::make_shared<Page>(live_pages_);
        std::memcpy(page->bytes.data(), bytes, kPageSize);
        next.pages[i] = std::move(page);
    }
    if (previous != nullptr && previous->at == at) {
        next.pinned = next.pinned || previous->pinned;
        checkpoints_.back() = std::move(next);
    } else {
        checkpoints_.push_back(std::move(next));
    }
}

void History::thin() {
    while (bytes() > limit_ && checkpoints_.size() > 1) {
        // The unpinned checkpoint whose neighbours are closest together for their age: losing
        // it costs the least running when going back, and the recent past stays dense (the
        // spacing grows with the distance from now).
        const uint64_t now = checkpoints_.back().at.instructions;
        size_t best = 0;
        double best_score = 0;
        for (size_t i = 1; i + 1 < checkpoints_.size(); ++i) {
            if (checkpoints_[i].pinned)
                continue;
            const double gap = static_cast<double>(checkpoints_[i + 1].at.instructions -
                                                   checkpoints_[i - 1].at.instructions);
            const double age = static_cast<double>(now - checkpoints_[i].at.instructions) + 1;
            if (best == 0 || gap / age < best_score) {
                best_score = gap / age;
                best = i;
            }
        }
        // None to spare in between: the oldest goes, and the way back gets shorter.
        checkpoints_.erase(checkpoints_.begin() + static_cast<std::ptrdiff_t>(best));
    }
}

void History::press_key(machine::Machine& machine, machine::Key key) {
    keys_.push_back({machine.instructions(), false, key, 0});
    deliver(machine, keys_.back());
}

void History::release_key(machine::Machine& machine, uint8_t scan) {
    keys_.push_back({machine.instructions(), true, {}, scan});
    deliver(machine, keys_.back());
}

void History::deliver(machine::Machine& machine, const KeyEvent& event) {
    if (event.release)
        machine.release_key(event.scan);
    else
        machine.press_key(event.key);
}

Position History::position_at(uint64_t instructions) const {
    const auto before = std::ranges::lower_bound(keys_, instructions, {}, &KeyEvent::at);
    return {instructions, static_cast<size_t>(before - keys_.begin())};
}

std::optional<Position> History::earliest() const {
    if (checkpoints_.empty())
        return std::nullopt;
    return checkpoints_.front().at;
}

void History::restore(machine::Machine& machine, const Checkpoint& checkpoint) const {
    x86::Memory& memory = machine.memory();
    for (size_t i = 0; i < kPages; ++i) {
        const uint8_t* saved = checkpoint.pages[i]->bytes.data();
        const uint32_t start = static_cast<uint32_t>(i * kPageSize);
        if (std::memcmp(memory.data() + start, saved, kPageSize) == 0)
            continue;
        for (uint32_t k = 0; k < kPageSize; ++k)
            memory.write8(start + k, saved[k]);
    }
    machine.restore_state(checkpoint.state);
}

bool History::go_back(machine::Machine& machine, Position target, std::string& error) {
    if (target > position(machine)) {
        error = "that point has not been reached";
        return false;
    }
    auto after = std::ranges::upper_bound(checkpoints_, target, {}, &Checkpoint::at);
    if (after == checkpoints_.begin()) {
        error = "the history does not reach back that far";
        return false;
    }
    checkpoints_.erase(after, checkpoints_.end());
    keys_.resize(std::min(keys_.size(), target.keys));
    const Checkpoint& start = checkpoints_.back();
    const Position from = start.at;
    restore(machine, start);

    // Running again repeats what the program did: its output has been shown and its keys come
    // from the journal, not from the keyboard's source.
    std::ostream* mirror = machine.dos().mirror();
    machine.dos().set_mirror(nullptr);
    auto source = std::move(machine.keyboard().source);
    machine.keyboard().source = nullptr;

    size_t next_key = from.keys;
    uint64_t next_checkpoint = from.instructions + kReplayCheckpointInterval;
    bool arrived = true;
    for (;;) {
        while (next_key < keys_.size() && keys_[next_key].at <= machine.instructions())
            deliver(machine, keys_[next_key++]);
        if (machine.instructions() >= target.instructions)
            break;
        if (machine.instructions() >= next_checkpoint) {
            add_checkpoint(machine, {machine.instructions(), next_key}, false);
            next_checkpoint = machine.instructions() + kReplayCheckpointInterval;
        }
        const uint64_t before = machine.instructions();
        const machine::Stop stop = machine.run(1);
        if (machine.instructions() == before && stop != machine::Stop::Requested) {
            arrived = false; // ended or went wrong short of the target: the past was not this
            break;
        }
    }
    while (arrived && next_key < keys_.size())
        deliver(machine, keys_[next_key++]);

    machine.keyboard().source = std::move(source);
    machine.dos().set_mirror(mirror);
    thin();
    if (!arrived) {
        keys_.resize(next_key);
        error = "the program took another way when run again (a file it read has changed)";
        return false;
    }
    return true;
}

} // namespace velkor::debugsession
