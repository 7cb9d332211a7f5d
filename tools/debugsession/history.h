// The program's recent past, kept so that the debug session can step back exactly: checkpoints
// of the whole machine (memory by 4 KiB pages shared with the checkpoint before when unchanged,
// plus Machine::State) and the journal of the host's keys with the instruction count at which
// each reached the machine. Going back restores the latest checkpoint at or before the target
// and runs forward to it, delivering the journal's keys at their counts again: the machine is
// deterministic, so the result is the state the program had there. Nothing of this is on the
// machine's own path: checkpoints are taken between instructions by whoever drives it.
#pragma once

#include "machine/machine.h"

#include <array>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace velkor::debugsession {

// A point on the timeline: the instruction count, and how many of the journal's keys had
// reached the machine (keys pressed while it stands still share its count).
struct Position {
    uint64_t instructions = 0;
    size_t keys = 0;
    auto operator<=>(const Position&) const = default;
};

// A key pressed or let go on the host, as it reached the machine.
struct KeyEvent {
    uint64_t at = 0; // the instruction count then
    bool release = false;
    machine::Key key; // pressed
    uint8_t scan = 0; // let go
};

class History {
public:
    static constexpr size_t kPageSize = 4096;
    static constexpr size_t kPages = x86::Memory::kSize / kPageSize;
    // Checkpoints (their pages and records) take at most this many bytes unless told otherwise:
    // at least a few thousand checkpoints of a typical course program.
    static constexpr size_t kDefaultLimit = 128u << 20;
    // While going back, a checkpoint every this many instructions, so that the next step back
    // nearby runs at most this far.
    static constexpr uint64_t kReplayCheckpointInterval = 1'000;

    explicit History(size_t limit_bytes = kDefaultLimit) : limit_(limit_bytes) {}
    History(const History&) = delete;
    History& operator=(const History&) = delete;

    // Forgets everything: a new program, or a machine changed behind the session's back.
    void clear();
    // A checkpoint of the machine as it is now, at the end of the timeline. A pinned checkpoint
    // (the program's start, a host's edit of registers or memory) is the only way back past the
    // point where it was taken and is given up last when memory runs short.
    void checkpoint(const machine::Machine& machine, bool pinned = false);
    // Where the timeline is now; the position a checkpoint taken now would have.
    Position position(const machine::Machine& machine) const {
        return {machine.instructions(), keys_.size()};
    }
    // Delivers a host's key to the machine and writes it in the journal.
    void press_key(machine::Machine& machine, machine::Key key);
    void release_key(machine::Machine& machine, uint8_t scan);

    // The earliest position the timeline reaches back to; nullopt without checkpoints.
    std::optional<Position> earliest() const;
    // Takes the machine back to target (no later than now, no earlier than earliest()): the
    // state it had there, and the journal and checkpoints after it are dropped. Output through
    // DOS does not reach the mirror again, and the keyboard's source is not asked. False with a
    // reason when the target is out of reach or the run there did not arrive.
    bool go_back(machine::Machine& machine, Position target, std::string& error);

    size_t bytes() const {
        return live_pages_ * kPageSize + checkpoints_.size() * sizeof(Checkpoint);
    }
    size_t limit() const { return limit_; }
    void set_limit(size_t bytes) {
        limit_ = bytes;
        thin();
    }
    // The position at a count: with the keys that came before it.
    Position position_at(uint64_t instructions) const;
    size_t checkpoints() const { return checkpoints_.size(); }

private:
    struct Page {
        explicit Page(size_t& live) : live_(live) { ++live_; }
        ~Page() { --live_; }
        Page(const Page&) = delete;
        Page& operator=(const Page&) = delete;
        std::array<uint8_t, kPageSize> bytes{};

    private:
        size_t& live_;
    };
    struct Checkpoint {
        Position at;
        bool pinned = false;
        machine::Machine::State state;
        std::array<std::shared_ptr<const Page>, kPages> pages;
    };

    void add_checkpoint(const machine::Machine& machine, Position at, bool pinned);
    void restore(machine::Machine& machine, const Checkpoint& checkpoint) const;
    static void deliver(machine::Machine& machine, const KeyEvent& event);
    // Gives up checkpoints until the history fits its limit: unpinned ones whose neighbours are
    // closest for their age first (the spacing grows with the distance from now), else the
    // oldest.
    void thin();

    size_t limit_;
    size_t live_pages_ = 0; // before checkpoints_: their pages count down here when they go
    std::vector<Checkpoint> checkpoints_; // by position
    std::vector<KeyEvent> keys_;          // by count
};

} // namespace velkor::debugsession
