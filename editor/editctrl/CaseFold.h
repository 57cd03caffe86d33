#pragma once
// Unicode simple case folding: one character to one, the same in every locale.

namespace editctrl {

// the character `ch` folds to (itself when it has no other case)
char32_t FoldCase(char32_t ch);

} // namespace editctrl
