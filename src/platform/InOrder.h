#pragma once
// Work made on a pool of threads and taken in order on the calling thread.

#include <algorithm>
#include <condition_variable>
#include <cstddef>
#include <exception>
#include <mutex>
#include <optional>
#include <stop_token>
#include <thread>
#include <type_traits>
#include <vector>

namespace kn {

// Given to an item being made by MakeInOrder (when make takes it): the item
// asks before it holds more bytes, and is told whether they fit in the
// budget of what the items made ahead of their turn may hold; those that do
// not fit it keeps elsewhere (or lets go).
class InOrderHold {
public:
  // True, counting the bytes as the item's until it is taken, when they fit.
  virtual bool Hold(std::size_t bytes) = 0;

protected:
  ~InOrderHold() = default;
};

// Calls make(i) for i = 0 … count - 1 on `threads` threads of its own and
// take(i, made) on the calling thread in the order of i, each as soon as its
// item is made; at most `ahead` items (0: twice as many as threads) are made
// ahead of the one to be taken next. Ends early, false, once take returns false or stop
// is requested: no item is made or taken after that (those being made are
// finished and dropped). With threads <= 1, make and take alternate on the
// calling thread. An exception of make is thrown again from here at its
// item's turn. make must be safe to call from several threads at once.
//
// With a budget, weigh(made) says what a made item holds (its bytes), and a
// make(i, hold) asks hold (InOrderHold) before its item holds more while it
// is made; while the items made or being made and not yet taken hold more
// than the budget, only the next item to be taken is started, so that large
// items do not pile up. Without a budget everything fits.
template <class T, class Make, class Take, class Weigh = std::size_t (*)(const T&)>
bool MakeInOrder(std::size_t count, unsigned threads, const std::stop_token& stop, Make&& make, Take&& take,
                 std::size_t ahead = 0, std::size_t budget = 0,
                 Weigh weigh = [](const T&) { return std::size_t{0}; }) {
  constexpr bool kHolds = std::is_invocable_v<Make&, std::size_t, InOrderHold&>;
  if (threads <= 1 || count <= 1) {
    struct Free final : InOrderHold {
      bool Hold(std::size_t) override { return true; }
    } free;
    for (std::size_t i = 0; i < count; ++i) {
      if (stop.stop_requested()) return false;
      T made = [&] {
        if constexpr (kHolds) return make(i, free);
        else return make(i);
      }();
      if (stop.stop_requested() || !take(i, std::move(made))) return false;
    }
    return true;
  }

  struct Slot {
    std::optional<T> made;
    std::exception_ptr error;
    bool done = false;
    std::size_t weight = 0;
  };
  std::vector<Slot> slots(count);
  std::mutex mutex;
  std::condition_variable_any madeOne, takenOne;
  std::size_t next = 0;    // the next item to make
  std::size_t waiting = 0;  // the next item to take
  std::size_t held = 0;     // the weight of the items made and not taken
  bool quit = false;
  if (ahead == 0) ahead = 2 * std::size_t{threads};

  struct Held final : InOrderHold {
    std::mutex& mutex;
    std::size_t& held;
    std::size_t& weight;
    std::size_t budget;
    Held(std::mutex& m, std::size_t& h, std::size_t& own, std::size_t b) : mutex(m), held(h), weight(own), budget(b) {}
    bool Hold(std::size_t bytes) override {
      if (budget == 0) return true;
      std::lock_guard lock(mutex);
      if (held + bytes > budget) return false;
      held += bytes;
      weight += bytes;
      return true;
    }
  };

  auto work = [&] {
    for (;;) {
      std::size_t i = 0;
      {
        std::unique_lock lock(mutex);
        takenOne.wait(lock, [&] {
          return quit || next >= count || stop.stop_requested() ||
                 (next < waiting + ahead && (budget == 0 || held <= budget || next == waiting));
        });
        if (quit || next >= count || stop.stop_requested()) return;
        i = next++;
      }
      Slot slot;
      try {
        if constexpr (kHolds) {
          Held hold(mutex, held, slots[i].weight, budget);
          slot.made.emplace(make(i, hold));
        } else {
          slot.made.emplace(make(i));
        }
      } catch (...) {
        slot.error = std::current_exception();
      }
      {
        std::lock_guard lock(mutex);
        if (slot.made) {
          const std::size_t weight = budget == 0 ? 0 : weigh(*slot.made);
          slots[i].weight += weight;
          held += weight;
          slots[i].made.emplace(std::move(*slot.made));
        }
        slots[i].error = slot.error;
        slots[i].done = true;
      }
      madeOne.notify_one();  // only the calling thread waits for it
    }
  };

  // Declared after the pool, so that it goes first: the threads are told to
  // end before they are joined, however this call ends.
  std::vector<std::jthread> pool;
  struct Quit {
    std::mutex& mutex;
    bool& quit;
    std::condition_variable_any& takenOne;
    ~Quit() {
      {
        std::lock_guard lock(mutex);
        quit = true;
      }
      takenOne.notify_all();
    }
  } ending{mutex, quit, takenOne};
  const std::size_t started = std::min<std::size_t>(threads, count);
  pool.reserve(started);
  for (std::size_t t = 0; t < started; ++t) pool.emplace_back(work);

  for (std::size_t i = 0; i < count; ++i) {
    std::optional<T> made;
    {
      std::unique_lock lock(mutex);
      if (!madeOne.wait(lock, stop, [&] { return slots[i].done; })) return false;
      if (slots[i].error) std::rethrow_exception(slots[i].error);
      made.emplace(std::move(*slots[i].made));
      slots[i].made.reset();
      held -= slots[i].weight;
      waiting = i + 1;
    }
    // One more item may be started: one thread is enough (waking them all
    // for every item costs more than small items do).
    takenOne.notify_one();
    if (stop.stop_requested() || !take(i, std::move(*made))) return false;
  }
  return true;
}

}  // namespace kn
