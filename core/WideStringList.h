// TWideStringList: a list of UTF-16 strings with change notification, nesting update
// brackets, UTF-16LE list files (no byte-order mark, LF after each string) and the UTF-7
// "Strings" form-resource data. Engine only.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace chromlet {

class TWideStringList;
using TNotifyEvent = std::function<void(TWideStringList* sender)>;

class TWideStringList {
 public:
  TWideStringList() = default;
  virtual ~TWideStringList() = default;
  TWideStringList(const TWideStringList&) = delete;
  TWideStringList& operator=(const TWideStringList&) = delete;

  TNotifyEvent OnChange;

  int GetCount() const { return static_cast<int>(items_.size()); }
  int Count() const { return GetCount(); }
  // A bad index reports "List index out of bounds (%d)" through ShowMessageProc and changes
  // nothing; Get then gives an empty text.
  std::u16string Get(int index) const;
  void Put(int index, const std::u16string& text);  // notifies only when the text differs
  int Add(const std::u16string& text);               // notifies twice
  void Insert(int index, const std::u16string& text);
  void Delete(int index);
  void Clear();  // notifies once, and only when the list was not empty
  int IndexOf(std::u16string_view text) const;
  void Sort();  // ascending by the user locale's collation; one notification

  std::u16string GetText() const;  // each string followed by LF
  virtual void SetText(const char16_t* text);  // zero-terminated; inside an update bracket
  void SetTextStr(std::u16string_view text);

  void BeginUpdate();
  void EndUpdate();  // the outermost one notifies, changed or not

  void AddStrings(const std::vector<std::string>& strings);  // UTF-8 strings
  void AddWideStrings(const TWideStringList& other);
  void AssignStringList(const std::vector<std::string>& strings);
  void Assign(const TWideStringList& other);
  void Assign(const std::vector<std::string>& strings);
  bool Equals(const TWideStringList& other) const;
  std::vector<std::string> ToStringList() const;
  // Makes target equal to this list with the fewest changes.
  void CopyToStrings(std::vector<std::string>& target) const;

  // Every line of the file; false (after the stream's message) when it cannot be opened.
  bool LoadFromFile(const std::u16string& fileName);
  bool SaveToFile(const std::u16string& fileName) const;

  // Form-resource property "Strings": one UTF-7 value per entry.
  bool ShouldStoreStrings(const TWideStringList* ancestor, bool hasAncestor) const;
  std::vector<std::string> WriteData() const;
  // Replaces the content; false ("Invalid UTF7" through ShowMessageProc) for a bad value.
  bool ReadData(const std::vector<std::string>& values);

  const std::vector<std::u16string>& Strings() const { return items_; }

 private:
  friend void WideBufferToList(std::u16string_view buffer, TWideStringList& list);
  bool CheckIndex(int index, int limit) const;
  void Changed();
  std::vector<std::u16string> items_;
  bool updating_ = false;
  int updateCount_ = 0;
};

// Clears the list and fills it with the lines of the buffer. Line ends: NUL, LF, VT, FF, CR,
// U+2028, U+2029 (CR LF as one). Empty lines are kept; an empty entry ended by NUL (the
// double NUL after a list of NUL-separated names) ends the reading.
void WideBufferToList(std::u16string_view buffer, TWideStringList& list);

}  // namespace chromlet
