#include "app/dialog/filechooser.h"

#include <algorithm>

#include <QAbstractItemModel>
#include <QEvent>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontMetrics>
#include <QHeaderView>
#include <QListView>
#include <QPointer>
#include <QScreen>
#include <QScrollBar>
#include <QSplitter>
#include <QStringList>
#include <QTimer>
#include <QTreeView>

namespace quillon {

namespace {

// The first size of a file dialog, in characters and lines of its font: room for the places
// beside the longest name a recording gets (31 characters and ".pdb") with its size, type
// and date, and for a good number of entries.
constexpr int kDialogWidthInCharacters = 144;
constexpr int kDialogHeightInLines = 30;
// The part of the screen a file dialog takes at most.
constexpr int kScreenPercent = 90;
// The name column is never narrower than this many characters, however little room is left.
constexpr int kMinimumNameCharacters = 24;

// The columns of Qt's file system model, which the file dialog shows in this order.
constexpr int kNameColumn = 0;
constexpr int kSizeColumn = 1;
constexpr int kTypeColumn = 2;
constexpr int kDateColumn = 3;

// Keeps the columns of a file dialog's detail view wide enough for what they show. Qt starts
// them at widths measured on sample texts without the room that icons and margins take, so
// sizes, types and dates come out cut. Whenever the entries or the view's width change, the
// size and date columns take the width of their widest entry and heading, the type column
// too where the names leave room for it, and the name column the rest of the view, which the
// dialog's first size makes room for. The sidebar of places is widened to its longest entry
// when the dialog first shows and whenever a place is added, up to a third of the width.
class ColumnFitter : public QObject {
public:
    ColumnFitter(QFileDialog& dialog, QTreeView& view)
        : QObject(&dialog), view_(&view), viewport_(view.viewport()),
          sidebar_(dialog.findChild<QListView*>(QStringLiteral("sidebar"))),
          splitter_(dialog.findChild<QSplitter*>(QStringLiteral("splitter")))
    {
        refit_.setSingleShot(true);
        refit_.setInterval(0);
        connect(&refit_, &QTimer::timeout, this, &ColumnFitter::fit);
        const auto schedule = [this] { refit_.start(); };
        if (QAbstractItemModel* model = view.model()) {
            connect(model, &QAbstractItemModel::rowsInserted, this, schedule);
            connect(model, &QAbstractItemModel::layoutChanged, this, schedule);
            connect(model, &QAbstractItemModel::modelReset, this, schedule);
        }
        connect(&dialog, &QFileDialog::directoryEntered, this, schedule);
        viewport_->installEventFilter(this);
        if (sidebar_ != nullptr && sidebar_->model() != nullptr)
            connect(sidebar_->model(), &QAbstractItemModel::rowsInserted, this, [this] {
                sidebarPending_ = true;
                refit_.start();
            });
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // Compared with the pointer kept: the view may be half destroyed when its viewport
        // goes.
        if (watched == viewport_ && (event->type() == QEvent::Resize || event->type() == QEvent::Show))
            refit_.start();
        return QObject::eventFilter(watched, event);
    }

private:
    int contentWidth(int column) const
    {
        // QTreeView keeps its measure of a column protected; the base class offers it.
        const QAbstractItemView& items = *view_;
        return std::max(items.sizeHintForColumn(column), view_->header()->sectionSizeHint(column));
    }

    void fit()
    {
        if (view_ == nullptr || !view_->isVisible())
            return;
        QHeaderView* header = view_->header();
        const auto shown = [header](int column) {
            return column < header->count() && !header->isSectionHidden(column);
        };
        // Sizes and dates always show whole; what is left of the view goes to the names.
        int room = view_->viewport()->width();
        for (int column : {kSizeColumn, kDateColumn}) {
            if (!shown(column))
                continue;
            const int width = contentWidth(column);
            header->resizeSection(column, width);
            room -= width;
        }
        // The type, which the one name filter mostly tells anyway, yields to the names when
        // both do not fit: down to the width of its heading.
        const int names = shown(kNameColumn) ? contentWidth(kNameColumn) : 0;
        if (shown(kTypeColumn)) {
            const int wanted = contentWidth(kTypeColumn);
            const int least = header->sectionSizeHint(kTypeColumn);
            const int width = room - wanted >= names ? wanted : std::max(room - names, least);
            header->resizeSection(kTypeColumn, width);
            room -= width;
        }
        // The name column takes the rest of the view, as wide as its longest name or wider
        // when there is room; never narrower than a minimum.
        const int minimum = QFontMetrics(view_->font()).averageCharWidth() * kMinimumNameCharacters;
        header->resizeSection(kNameColumn, std::max(room, minimum));
        if (sidebarPending_)
            fitSidebar();
    }

    // The sidebar is the first of the splitter's two parts, the entries and name box the other.
    void fitSidebar()
    {
        if (sidebar_ == nullptr || splitter_ == nullptr || splitter_->count() != 2 || !sidebar_->isVisible())
            return;
        sidebarPending_ = false;
        const QAbstractItemView& places = *sidebar_;
        const QList<int> sizes = splitter_->sizes();
        const int total = sizes[0] + sizes[1];
        const int wanted = std::min(places.sizeHintForColumn(0) + 2 * sidebar_->frameWidth() +
                                        sidebar_->verticalScrollBar()->sizeHint().width(),
                                    total / 3);
        // A sidebar made wider by hand stays so.
        if (sizes[0] < wanted)
            splitter_->setSizes({wanted, total - wanted});
    }

    QPointer<QTreeView> view_;
    QPointer<QWidget> viewport_;
    QPointer<QListView> sidebar_;
    QPointer<QSplitter> splitter_;
    QTimer refit_;
    bool sidebarPending_ = true;
};

// Gives a dialog of Qt's own its first size, within the screen it opens on, and fits its
// columns to their entries. A native dialog has neither: the system sizes it.
void sizeForEntries(QFileDialog& dialog)
{
    auto* view = dialog.findChild<QTreeView*>(QStringLiteral("treeView"));
    if (view == nullptr)
        return;
    const QFontMetrics metrics(dialog.font());
    QSize size(metrics.averageCharWidth() * kDialogWidthInCharacters,
               metrics.lineSpacing() * kDialogHeightInLines);
    const QWidget* parent = dialog.parentWidget();
    if (QScreen* screen = parent != nullptr ? parent->screen() : dialog.screen())
        size = size.boundedTo(screen->availableGeometry().size() * kScreenPercent / 100);
    dialog.resize(size.expandedTo(dialog.minimumSizeHint()));
    new ColumnFitter(dialog, *view);
}

// Qt's own file dialog except on Windows, whose system dialog does what the program has
// always offered there. Qt's dialog adds the default extension to a name typed without one
// and asks before replacing a file on every desktop, whatever its native dialog would do.
void setUpCommon(QFileDialog& dialog, const DestinationRequest& request)
{
#ifndef Q_OS_WIN
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
#endif
    dialog.setDefaultSuffix(QString::fromStdString(request.defaultExtension));
    dialog.setNameFilters(QStringList{nameFilter(request.filterLabel, request.filterPattern)});
    // The chosen name is taken as given, not replaced by the target of the link it may be.
    dialog.setOption(QFileDialog::DontResolveSymlinks, true);
    sizeForEntries(dialog);
}

std::optional<QString> run(QFileDialog& dialog)
{
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    const QStringList files = dialog.selectedFiles();
    if (files.isEmpty() || files.front().isEmpty())
        return std::nullopt;
    return files.front();
}

} // namespace

DestinationRequest sourceRequest()
{
    DestinationRequest request;
    request.defaultExtension = "pdb";
    request.filterLabel = "PDB File (*.pdb)";
    request.filterPattern = "*.pdb";
    request.confirmOverwrite = false;
    return request;
}

DestinationRequest vehicleFileRequest()
{
    DestinationRequest request;
    request.defaultExtension = "json";
    request.filterLabel = "Vehicle File (*.json)";
    request.filterPattern = "*.json";
    request.confirmOverwrite = false;
    return request;
}

QString nameFilter(const std::string& label, const std::string& pattern)
{
    const QString qtLabel = QString::fromStdString(label);
    const QString qtPattern = QString::fromStdString(pattern);
    const QString inParentheses = QLatin1Char('(') + qtPattern + QLatin1Char(')');
    if (qtLabel.endsWith(inParentheses))
        return qtLabel;
    return qtLabel + QLatin1Char(' ') + inParentheses;
}

void setUpSourceDialog(QFileDialog& dialog)
{
    setUpCommon(dialog, sourceRequest());
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
}

void setUpSourcesDialog(QFileDialog& dialog)
{
    setUpSourceDialog(dialog);
    dialog.setFileMode(QFileDialog::ExistingFiles);
}

void setUpVehicleFileDialog(QFileDialog& dialog)
{
    setUpCommon(dialog, vehicleFileRequest());
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
}

void setUpDestinationDialog(QFileDialog& dialog, const DestinationRequest& request)
{
    setUpCommon(dialog, request);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setOption(QFileDialog::DontConfirmOverwrite, !request.confirmOverwrite);
    if (!request.suggestedPath.empty()) {
        // Opens in the suggested file's folder with its name in the name box, ready for Enter.
        const QFileInfo suggested(QFile::decodeName(QByteArray::fromStdString(request.suggestedPath)));
        dialog.setDirectory(suggested.absolutePath());
        dialog.selectFile(suggested.fileName());
    }
}

std::optional<QString> QtFileChooser::chooseSource(QWidget* parent)
{
    QFileDialog dialog(parent);
    setUpSourceDialog(dialog);
    return run(dialog);
}

std::vector<QString> QtFileChooser::chooseSources(QWidget* parent)
{
    QFileDialog dialog(parent);
    setUpSourcesDialog(dialog);
    if (dialog.exec() != QDialog::Accepted)
        return {};
    const QStringList chosen = dialog.selectedFiles();
    return std::vector<QString>(chosen.begin(), chosen.end());
}

std::optional<QString> QtFileChooser::chooseVehicleFile(QWidget* parent)
{
    QFileDialog dialog(parent);
    setUpVehicleFileDialog(dialog);
    return run(dialog);
}

std::optional<QString> QtFileChooser::chooseDestination(QWidget* parent, const DestinationRequest& request)
{
    QFileDialog dialog(parent);
    setUpDestinationDialog(dialog, request);
    return run(dialog);
}

} // namespace quillon
