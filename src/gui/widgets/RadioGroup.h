// SPDX-License-Identifier: Apache-2.0
#pragma once
// A captioned group of radio buttons laid out in columns. ItemIndex beyond the last item selects
// the last item; changed() fires for every change of the selection, from code or from a click.
#include <QButtonGroup>
#include <QGroupBox>
#include <QStringList>

class QGridLayout;

namespace zat {

class TRadioGroup : public QGroupBox {
  Q_OBJECT

 public:
  explicit TRadioGroup(QWidget* parent = nullptr);

  void setItems(const QStringList& items);
  QStringList items() const { return FItems; }
  // Changes one item's text (a translation); the selection stays.
  void setItemText(int index, const QString& text);
  void setColumns(int columns);
  int columns() const { return FColumns; }
  int itemIndex() const { return FIndex; }
  // -1 clears the selection; a number past the last item selects the last item.
  void setItemIndex(int index);
  QAbstractButton* button(int index) const;

 signals:
  void changed(int index);

 private:
  void rebuild();

  QStringList FItems;
  int FColumns = 1;
  int FIndex = -1;
  QButtonGroup FGroup;
  QGridLayout* FLayout;
};

}  // namespace zat
