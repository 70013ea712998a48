// Putting a built form into another interface language. A form's texts go through TrText while
// it is built, which notes each English text by its translation; RememberEnglishTexts then keeps
// the English on the widgets (captions, titles, tool tips, combo items, tab captions) and
// RetranslateTexts, after UseLanguage, sets them again in the language now in use. Texts a form
// sets later (state labels) are its own to refresh. Main thread only.
#pragma once

#include <QString>

class QWidget;

namespace chromlet {

QString TrText(const char* english);
void RememberEnglishTexts(QWidget* root);
void RetranslateTexts(QWidget* root);

}  // namespace chromlet
