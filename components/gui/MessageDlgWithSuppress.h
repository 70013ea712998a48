// A Yes/No question with a "Don't show me again." box. Main thread only.
#pragma once

#include <string>

class QWidget;

namespace chromlet {

enum class TMsgDlgType { mtWarning, mtError, mtInformation, mtConfirmation, mtCustom };

// The modal results in the platform's numbers.
inline constexpr int kModalResultYes = 6;
inline constexpr int kModalResultNo = 7;

// Shows the question titled "Dialog Title"; modalResult gets Yes (6) or No (7, also for a box
// closed without an answer); the result is whether the box was ticked.
bool MessageDlgWithSuppress(const std::u16string& text, TMsgDlgType type, int& modalResult, QWidget* owner = nullptr);

}  // namespace chromlet
