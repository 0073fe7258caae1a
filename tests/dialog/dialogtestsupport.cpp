#include "tests/dialog/dialogtestsupport.h"

#include <QApplication>
#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QUrl>
#include <QElapsedTimer>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

namespace quillon::dialogtest {

namespace {

std::optional<QString> next(std::deque<std::optional<QString>>& answers)
{
    if (answers.empty())
        return std::nullopt;
    const bool cancelled = !answers.front().has_value();
    const QString path = answers.front().value_or(QString());
    answers.pop_front();
    if (cancelled)
        return std::nullopt;
    return path;
}

} // namespace

std::optional<QString> ScriptedChooser::chooseSource(QWidget* parent)
{
    log_.push_back("open dialog");
    parents.push_back(parent);
    return next(sourceAnswers);
}

std::vector<QString> ScriptedChooser::chooseSources(QWidget* parent)
{
    log_.push_back("open dialog");
    parents.push_back(parent);
    if (sourcesAnswers.empty())
        return {};
    std::vector<QString> paths = sourcesAnswers.front();
    sourcesAnswers.pop_front();
    return paths;
}

std::optional<QString> ScriptedChooser::chooseVehicleFile(QWidget* parent)
{
    log_.push_back("vehicle dialog");
    parents.push_back(parent);
    return next(vehicleAnswers);
}

std::optional<QString> ScriptedChooser::chooseDestination(QWidget* parent, const DestinationRequest& request)
{
    log_.push_back("save dialog");
    parents.push_back(parent);
    destinationRequests.push_back(request);
    return next(destinationAnswers);
}

void LoggingSink::showMessage(const std::string& text)
{
    log_.push_back(messageEvent(text));
}

std::string messageEvent(std::string_view text)
{
    return "message: " + std::string(text);
}

void withModal(const std::function<void()>& action, const std::function<void(QWidget*)>& inspect)
{
    bool inspected = false;
    QElapsedTimer waited;
    waited.start();
    QTimer poll;
    poll.setInterval(10);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        QWidget* modal = QApplication::activeModalWidget();
        if (modal != nullptr && modal->isVisible()) {
            poll.stop();
            inspected = true;
            inspect(modal);
            // Whatever inspect did, the window must not stay open.
            if (QPointer<QWidget> still = QApplication::activeModalWidget(); still == modal && modal->isVisible())
                modal->close();
        } else if (waited.elapsed() > 5000) {
            poll.stop();
        }
    });
    poll.start();
    action();
    poll.stop();
    EXPECT_TRUE(inspected) << "no modal window was opened";
}

bool dragAndDrop(QWidget* target, const QMimeData& data)
{
    const QPoint at(target->width() / 2, target->height() / 2);
    const Qt::DropActions actions = Qt::CopyAction | Qt::MoveAction | Qt::LinkAction;
    QDragEnterEvent enter(at, actions, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &enter);
    if (!enter.isAccepted())
        return false;
    QDragMoveEvent move(at, actions, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &move);
    EXPECT_TRUE(move.isAccepted());
    QDropEvent dropped(QPointF(at), actions, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &dropped);
    return dropped.isAccepted();
}

void carryFiles(QMimeData& data, const std::vector<std::string>& paths)
{
    QList<QUrl> urls;
    for (const std::string& path : paths)
        urls.push_back(QUrl::fromLocalFile(QString::fromStdString(path)));
    data.setUrls(urls);
}

} // namespace quillon::dialogtest
