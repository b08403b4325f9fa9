// The language entries both workbenches' menu and the chooser carry: the
// two languages, each named in its own words so that an operator who cannot
// read the texts shown still finds the other one.
#pragma once

class QMenu;
class QMenuBar;
class QWidget;

namespace LanguageMenu {

// The title and the names are the same in both languages (never translated).
constexpr const char *Title = "语言 / Language";
constexpr const char *ChineseName = "中文";
constexpr const char *EnglishName = "English";

// Adds the "语言 / Language" submenu to menu: choosing an entry shows every
// window in that language at once and remembers it (Language::choose). The
// entry of the language shown is checked. parent gets the notice when the
// English catalogue cannot be loaded.
QMenu *addTo(QMenu *menu, QWidget *parent);
// The same menu on a window's menu bar.
QMenu *addTo(QMenuBar *bar, QWidget *parent);

} // namespace LanguageMenu
