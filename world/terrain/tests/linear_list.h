#pragma once
// The registers as regions first kept them, by two linear searches per filing: the oracle that the
// slot lists are compared with, and the benchmarks' measure of what they replaced.

#include <algorithm>
#include <vector>

namespace zv::test {

// Files p unless listed, in the first null place or at the end; answers whether it was filed.
template <class T, class A>
bool linear_add(std::vector<T*, A>& list, T* p) {
  if (std::find(list.begin(), list.end(), p) != list.end()) return false;
  auto hole = std::find(list.begin(), list.end(), nullptr);
  if (hole != list.end()) {
    *hole = p;
  } else {
    list.push_back(p);
  }
  return true;
}

// Nulls p's place; answers whether it was listed.
template <class T, class A>
bool linear_remove(std::vector<T*, A>& list, T* p) {
  auto found = std::find(list.begin(), list.end(), p);
  if (found == list.end()) return false;
  *found = nullptr;
  return true;
}

}  // namespace zv::test
