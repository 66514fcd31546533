#include "ui/support/WindowActions.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QComboBox>
#include <QMenuBar>
#include <QTest>

#include "preview/Camera.h"
#include "preview/Picking.h"
#include "ui/Trees.h"
#include "ui/support/WindowHarness.h"

namespace kn::test {

void ClickItem(Tree& tree, QTreeWidgetItem* item) {
  ASSERT_NE(item, nullptr);
  tree.scrollToItem(item);
  QTest::mouseClick(tree.viewport(), Qt::LeftButton, {}, tree.visualItemRect(item).center());
}

void ChoosePopupEntry(WindowHarness& harness, QTreeWidgetItem* item, const std::string& entry) {
  ProjectTree& tree = harness.Window().Projects();
  harness.popupAnswers.push_back(entry);
  QPoint at(10, tree.viewport()->height() - 3);
  if (item) {
    tree.scrollToItem(item);
    at = tree.visualItemRect(item).center();
  }
  QTest::mouseClick(tree.viewport(), Qt::RightButton, {}, at);
}

void ClickResource(MainWindow& window, const std::string& name) {
  ResourceTree& tree = window.Resources();
  tree.expandAll();
  const auto found = tree.findItems(QString::fromStdString(name), Qt::MatchStartsWith | Qt::MatchRecursive);
  ASSERT_EQ(found.size(), 1) << name;
  ClickItem(tree, found.front());
}

void ChooseEntry(QComboBox& list, int index) {
  ASSERT_LT(index, list.count());
  list.showPopup();
  QAbstractItemView* view = list.view();
  view->setCurrentIndex(view->model()->index(index, 0));
  QTest::keyClick(view, Qt::Key_Return);
  ASSERT_EQ(list.currentIndex(), index);
}

QWidget* Control(MainWindow& window, const char* name) {
  auto* control = window.findChild<QWidget*>(QString::fromLatin1(name));
  if (!control) ADD_FAILURE() << "no control " << name;
  return control;
}

QComboBox* List(MainWindow& window, const char* name) {
  auto* list = qobject_cast<QComboBox*>(Control(window, name));
  if (!list) ADD_FAILURE() << name << " is not a list";
  return list;
}

QAbstractButton* Button(MainWindow& window, const char* name) {
  auto* button = qobject_cast<QAbstractButton*>(Control(window, name));
  if (!button) ADD_FAILURE() << name << " is not a button";
  return button;
}

std::vector<std::string> Entries(const QComboBox& list) {
  std::vector<std::string> entries;
  for (int i = 0; i < list.count(); ++i) entries.push_back(list.itemText(i).toStdString());
  return entries;
}

namespace {

QAction* FindIn(const QList<QAction*>& actions, const QString& name) {
  for (QAction* action : actions) {
    if (action->objectName() == name) return action;
    if (action->menu())
      if (QAction* found = FindIn(action->menu()->actions(), name)) return found;
  }
  return nullptr;
}

}  // namespace

QAction* MenuAction(MainWindow& window, const char* name) {
  QAction* action = FindIn(window.menuBar()->actions(), QString::fromLatin1(name));
  if (!action) ADD_FAILURE() << "no menu item " << name;
  return action;
}

void TriggerMenu(MainWindow& window, const char* name) {
  QAction* action = MenuAction(window, name);
  if (!action) return;
  ASSERT_TRUE(action->isEnabled()) << "the menu item " << name << " is greyed out";
  action->trigger();
}

QPoint PointOver(WindowHarness& harness, const NodeMesh* mesh, int group, int face) {
  const QWidget* surface = harness.previewWidget;
  const int w = surface->width(), h = surface->height();
  const Camera& camera = harness.Window().Ui().camera;
  const Matrix4 projection = PreviewProjection(w, h), view = ViewMatrix(camera);
  for (int y = 2; y < h; y += 3)
    for (int x = 2; x < w; x += 3) {
      const auto pick = PickFace(harness.scene, projection, view, w, h, x, y);
      if (pick && pick->mesh == mesh && pick->group == group && (face < 0 || pick->face == face)) return {x, y};
    }
  ADD_FAILURE() << "the face is not in view";
  return {};
}

}  // namespace kn::test
