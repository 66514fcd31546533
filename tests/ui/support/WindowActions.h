#pragma once
// What the user does in the window, for the window's tests: clicks on tree
// items, list choices, menu commands, clicks on the preview's faces.

#include <QPoint>

#include <string>
#include <vector>

class QComboBox;
class QTreeWidgetItem;

namespace kn {

class MainWindow;
class Tree;
struct NodeMesh;

namespace test {

class WindowHarness;

// A left click on a tree item, scrolled into view first.
void ClickItem(Tree& tree, QTreeWidgetItem* item);
// A click on the one resource-tree item whose text begins with name.
void ClickResource(MainWindow& window, const std::string& name);
// Picks entry index of a drop-down list with the keyboard in its open list.
void ChooseEntry(QComboBox& list, int index);
// The list's entry texts.
std::vector<std::string> Entries(const QComboBox& list);
// Triggers the menu item of a command.
void TriggerMenu(MainWindow& window, int command);
// A point of the preview where face `face` of texture group `group` of mesh
// (any of its faces for face -1) is picked with the window's camera; a test
// failure when none is.
QPoint PointOver(WindowHarness& harness, const NodeMesh* mesh, int group, int face);

}  // namespace test
}  // namespace kn
