// A search worker's prefix cache: the matches of the texts typed so far, so that a text
// that extends a cached one re-checks only the earlier matches.
//
// Threading: owned by one search worker and used only on its thread.
#pragma once

#include <string>
#include <vector>

#include "find/matching/find_hit.h"

namespace qv::find {

struct CacheEntry {
  std::u16string text;  // as the worker searches it (folded when the search ignores case)
  bool done = false;    // the matches are complete
  std::vector<MatchResult> matches;
};

// The entries in typing order; the last is the one for the most recent text.
using ResultCache = std::vector<CacheEntry>;

}  // namespace qv::find
