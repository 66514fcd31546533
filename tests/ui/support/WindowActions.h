#pragma once
// What the user does in the window, for the window's tests: clicks on tree
// items, list choices, menu commands, clicks on the preview's faces.

#include <QPoint>

#include <string>
#include <vector>

class QAbstractButton;
class QAction;
class QWidget;
class QComboBox;
class QMenu;
class QTreeWidgetItem;

namespace kn {

class MainWindow;
class Tree;
struct NodeMesh;

namespace test {

class WindowHarness;

// A left click on a tree item, scrolled into view first.
void ClickItem(Tree& tree, QTreeWidgetItem* item);
// A right click on an item of the project tree (none: on the empty space
// below the items) that chooses the popup's entry of that text (empty:
// dismissed).
void ChoosePopupEntry(WindowHarness& harness, QTreeWidgetItem* item, const std::string& entry);
// A click on the one resource-tree item whose text begins with name.
void ClickResource(MainWindow& window, const std::string& name);
// Picks entry index of a drop-down list with the keyboard in its open list.
void ChooseEntry(QComboBox& list, int index);
// The window's child of that objectName ("preview", "attach", "materials"); a
// test failure and none when there is none (or it is not a list or a button).
QWidget* Control(MainWindow& window, const char* name);
QComboBox* List(MainWindow& window, const char* name);
QAbstractButton* Button(MainWindow& window, const char* name);
// The list's entry texts.
std::vector<std::string> Entries(const QComboBox& list);
// The menu bar's item of that objectName ("actionSave"), in whichever menu;
// a test failure and none when there is none.
QAction* MenuAction(MainWindow& window, const char* name);
// Chooses that menu item as a click on it would: a test failure when it is
// not in the menus or is greyed out.
void TriggerMenu(MainWindow& window, const char* name);
// A point of the preview where face `face` of texture group `group` of mesh
// (any of its faces for face -1) is picked with the window's camera; a test
// failure when none is.
QPoint PointOver(WindowHarness& harness, const NodeMesh* mesh, int group, int face);

}  // namespace test
}  // namespace kn
