// Work made on a pool and taken in order: what the items may hold ahead of
// their turn stays within the budget; on one thread everything fits.
#include "platform/InOrder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

namespace kn {
namespace {

TEST(MakeInOrder, WhatItemsHoldAheadOfTheirTurnStaysWithinTheBudget) {
  constexpr std::size_t kBudget = 1000, kAsk = 100, kAsks = 5, kItems = 40;
  for (unsigned threads : {1u, 4u}) {
    SCOPED_TRACE(testing::Message() << threads << " threads");
    struct Item {
      std::size_t index = 0, held = 0;
    };
    std::mutex mutex;
    std::size_t held = 0, most = 0, refused = 0;
    std::vector<std::size_t> order;
    const bool whole = MakeInOrder<Item>(
        kItems, threads, {},
        [&](std::size_t i, InOrderHold& hold) {
          Item item{i, 0};
          for (std::size_t k = 0; k < kAsks; ++k) {
            const bool fits = hold.Hold(kAsk);
            std::lock_guard lock(mutex);
            if (!fits) {
              ++refused;
              continue;
            }
            item.held += kAsk;
            held += kAsk;
            most = std::max(most, held);
          }
          return item;
        },
        [&](std::size_t i, Item item) {
          // A slow taker, so that the items made ahead pile up.
          std::this_thread::sleep_for(std::chrono::microseconds(threads > 1 ? 500 : 0));
          order.push_back(i);
          EXPECT_EQ(item.index, i);
          std::lock_guard lock(mutex);
          held -= item.held;
          return true;
        },
        0, kBudget);
    EXPECT_TRUE(whole);
    ASSERT_EQ(order.size(), kItems);
    EXPECT_TRUE(std::is_sorted(order.begin(), order.end()));
    if (threads == 1) {
      EXPECT_EQ(refused, 0u);
    } else {
      // The item being taken may still be counted here a moment after the pool let it go.
      EXPECT_LE(most, kBudget + kAsk * kAsks);
      EXPECT_GT(refused, 0u);
    }
  }
}

TEST(MakeInOrder, WithoutABudgetEverythingFits) {
  std::mutex mutex;
  std::size_t refused = 0;
  const bool whole = MakeInOrder<int>(
      20, 4, {},
      [&](std::size_t, InOrderHold& hold) {
        const bool fits = hold.Hold(std::size_t{1} << 40);
        std::lock_guard lock(mutex);
        refused += fits ? 0 : 1;
        return 0;
      },
      [](std::size_t, int) { return true; });
  EXPECT_TRUE(whole);
  EXPECT_EQ(refused, 0u);
}

}  // namespace
}  // namespace kn
