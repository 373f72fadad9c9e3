#pragma once

#include <QLayout>
#include <QRect>
#include <QSize>
#include <vector>

class QWidgetItem;
namespace Ui {
class MainWindow;
}

// The main window's geometry as a Qt layout. At the designed width every control stands
// where the form puts it; extra width goes to the folder boxes and trees, half to each
// side, and to the band, the log and the progress bar; the command buttons keep to the
// right edge. Vertically the bottom row keeps to the bottom edge; the log, while the trees
// are shown, keeps the height the split handle gave it and the trees take the rest, so
// that a taller window is room for the trees; the handle stands in the gap between
// them, and the verdict line, while shown, at the top of the log's room.
//
// The design follows the font: a control whose caption does not fit grows, and what lies
// beside or below it moves, widening or lengthening the design. The layout fits it again
// whenever Qt invalidates it (a font change, a control shown or hidden).
class MainLayout : public QLayout {
public:
    // Takes the form's places from the controls as the form made them and installs
    // itself on their window.
    // The selection note stands in the folder labels' row, right of Label2, as wide as the
    // right half allows.
    MainLayout(QWidget* window, Ui::MainWindow& ui, QWidget* verdictLine, QWidget* selectionNote,
               QWidget* splitHandle);
    ~MainLayout() override;

    void addItem(QLayoutItem* item) override;
    QLayoutItem* itemAt(int index) const override;
    QLayoutItem* takeAt(int index) override;
    int count() const override;
    Qt::Orientations expandingDirections() const override;
    // The design, without the trees' panel while they are hidden.
    QSize sizeHint() const override;
    // The designed width, the rows around the panel, the log's designed height, and the
    // designed panel while the trees are shown.
    QSize minimumSize() const override;
    void setGeometry(const QRect& rect) override;
    void invalidate() override;

    QSize designSize() const;
    // The designed panel (trees and the gap below them) and the log's designed height.
    int designPanel() const;
    int designLog() const;
    // Height of everything but the panel and the log: band, folder row, bottom row.
    int chrome() const;

    // The trees' panel: what they took at the last arrangement, and what the window adds
    // to its height when it shows them again.
    void setPanel(int panel) { panel_ = panel; }
    int panel() const { return panel_; }
    // The log's height while the trees are shown: never below the design; in a window
    // too low for it, the trees keep half their designed panel and the log gets the rest.
    void setLogHeight(int height);
    int logHeight() const { return log_; }
    // The most the log gets beside the trees in a window of this height.
    int logRoom(int windowHeight) const;
    // What the trees take in a window of this height.
    int panelFor(int windowHeight) const;

private:
    enum class Across { Keep, Grow, GrowLeftHalf, LeftHalfThenGrow, FollowRight, FollowHalf };
    enum class Down { Keep, Bottom, Trees, Handle, Log, Verdict };
    struct Place {
        QWidgetItem* item;
        QRect form, design;
        Across across;
        Down down;
    };
    bool treesShown() const;
    void fitIfNeeded() const;
    static QRect across(QRect r, Across how, int dx);
    Place& place(const QWidget* widget);
    const Place& place(const QWidget* widget) const;
    QRect& design(const QWidget* widget) { return place(widget).design; }
    // Moves every control from y down by dy, and the design's bottom with them.
    void push(int y, int dy);
    void fit();
    void fitWidth();
    void fitHeight();
    void arrange(QSize window, int panel) const;

    Ui::MainWindow& ui_;
    QWidget* verdictLine_;
    QWidget* selectionNote_;
    std::vector<Place> places_;
    QSize form_, design_;
    bool fitted_ = false;
    int panel_ = 0; // the trees' share of the height
    int log_ = 0;   // the log's height beside the trees; 0: as designed
};
