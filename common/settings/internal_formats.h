// Internal dialing formats: telephone number formats the user marked as internal, for
// which a number is cut down to its extension (its last digits) before dialing. They are
// kept in the suite key as "FormatInternal1", "FormatInternal2", ... (REG_SZ, up to 255
// characters), numbered without gaps.
//
// Threading: an InternalFormats set belongs to the thread that loads it; the registry
// operations keep no other state.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>

namespace qv::settings {

inline constexpr char16_t kFormatInternalPrefix[] = u"FormatInternal";
inline constexpr std::size_t kMaxFormatLength = 255;
// How many trailing digits a number keeps under a format read from the registry.
inline constexpr int kExtensionDigits = 5;
inline constexpr int kMaxExtensionDigits = 15;

// A list view with check boxes, as the settings dialog of dialing formats shows it.
class CheckListView {
 public:
  // Row state image of an unchecked box; any other image counts as checked.
  static constexpr int kUncheckedImage = 1;

  virtual ~CheckListView() = default;
  virtual int RowCount() const = 0;
  virtual std::u16string RowText(int row) const = 0;
  virtual int StateImage(int row) const = 0;
  virtual void SetChecked(int row, bool checked) = 0;
};

// The set of internal formats: each format text with the number of digits it keeps.
class InternalFormats {
 public:
  // 0 when the text is not in the set.
  int DigitsOf(std::u16string_view format) const;
  bool Contains(std::u16string_view format) const { return DigitsOf(format) != 0; }
  void Add(std::u16string_view format, int digits) { digits_[std::u16string(format)] = digits; }
  void Clear() { digits_.clear(); }
  std::size_t Size() const { return digits_.size(); }
  const std::map<std::u16string, int, std::less<>>& Entries() const { return digits_; }

  bool operator==(const InternalFormats&) const = default;

 private:
  std::map<std::u16string, int, std::less<>> digits_;
};

// Empties the set, then adds the stored formats from number 1 up to the first number
// that is missing, each with kExtensionDigits. A stored value that is not a string or is
// longer than kMaxFormatLength is passed over.
void LoadInternalFormats(InternalFormats& formats);
// Deletes the stored formats from number 1 up to the first that cannot be deleted, and
// empties the set.
void ClearInternalFormats(InternalFormats& formats);
// Replaces the stored formats by the texts of the list's checked rows, in row order
// (each cut to kMaxFormatLength), numbered 1, 2, ... over the rows written; then loads
// the set again.
void SaveInternalFormats(InternalFormats& formats, const CheckListView& list);
// Checks every row whose text is in the set; other rows are left as they are.
void MarkInternalFormats(const InternalFormats& formats, CheckListView& list);

// When `format` is in the set with n digits (1 to 15) and `number` has at least n
// characters and n digits, replaces `number` by its last n digits in their order (every
// other character dropped) and gives true; otherwise leaves it and gives false.
bool ShortenToExtension(const InternalFormats& formats, std::u16string_view format,
                        std::u16string& number);

}  // namespace qv::settings
