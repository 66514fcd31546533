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
#include <vector>

namespace kn {

// Calls make(i) for i = 0 … count - 1 on `threads` threads of its own and
// take(i, made) on the calling thread in the order of i, each as soon as its
// item is made; at most `ahead` items (0: twice as many as threads) are made
// ahead of the one to be taken next. Ends early, false, once take returns false or stop
// is requested: no item is made or taken after that (those being made are
// finished and dropped). With threads <= 1, make and take alternate on the
// calling thread. An exception of make is thrown again from here at its
// item's turn. make must be safe to call from several threads at once.
//
// With a budget, weigh(made) says what a made item holds (its bytes); while
// the items made and not yet taken hold more than the budget, only the next
// item to be taken is started, so that large items do not pile up.
template <class T, class Make, class Take, class Weigh = std::size_t (*)(const T&)>
bool MakeInOrder(std::size_t count, unsigned threads, const std::stop_token& stop, Make&& make, Take&& take,
                 std::size_t ahead = 0, std::size_t budget = 0,
                 Weigh weigh = [](const T&) { return std::size_t{0}; }) {
  if (threads <= 1 || count <= 1) {
    for (std::size_t i = 0; i < count; ++i) {
      if (stop.stop_requested()) return false;
      T made = make(i);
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
        slot.made.emplace(make(i));
      } catch (...) {
        slot.error = std::current_exception();
      }
      {
        std::lock_guard lock(mutex);
        if (slot.made) {
          slots[i].weight = budget == 0 ? 0 : weigh(*slot.made);
          held += slots[i].weight;
          slots[i].made.emplace(std::move(*slot.made));
        }
        slots[i].error = slot.error;
        slots[i].done = true;
      }
      madeOne.notify_all();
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
    takenOne.notify_all();
    if (stop.stop_requested() || !take(i, std::move(*made))) return false;
  }
  return true;
}

}  // namespace kn
