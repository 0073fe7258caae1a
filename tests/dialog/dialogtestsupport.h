#pragma once

// Helpers of the GUI tests: a file chooser answered by the test, a message sink that writes
// into the same log, and a way to act on the modal window that a call opens.

#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <QString>

#include "app/dialog/filechooser.h"
#include "files/messagesink.h"

class QMimeData;
class QWidget;

namespace quillon::dialogtest {

// What the dialog asked and showed, in order: "open dialog", "vehicle dialog", "save dialog"
// and "message: TEXT".
using EventLog = std::vector<std::string>;

// Answers the open, vehicle and save dialogs from queues; an empty queue answers Cancel.
class ScriptedChooser : public FileChooser {
public:
    explicit ScriptedChooser(EventLog& log) : log_(log) {}

    std::optional<QString> chooseSource(QWidget* parent) override;
    std::vector<QString> chooseSources(QWidget* parent) override;
    std::optional<QString> chooseVehicleFile(QWidget* parent) override;
    std::optional<QString> chooseDestination(QWidget* parent, const DestinationRequest& request) override;

    std::deque<std::optional<QString>> sourceAnswers;
    // The answers of the open dialog that takes several recordings; an empty one is Cancel.
    std::deque<std::vector<QString>> sourcesAnswers;
    std::deque<std::optional<QString>> vehicleAnswers;
    std::deque<std::optional<QString>> destinationAnswers;
    std::vector<DestinationRequest> destinationRequests;
    std::vector<QWidget*> parents;

private:
    EventLog& log_;
};

class LoggingSink : public MessageSink {
public:
    explicit LoggingSink(EventLog& log) : log_(log) {}
    void showMessage(const std::string& text) override;

private:
    EventLog& log_;
};

std::string messageEvent(std::string_view text);

// Sends the enter, move and drop of a drag to target, as a file manager makes them; tells
// whether the drag was taken (its enter and its drop accepted).
bool dragAndDrop(QWidget* target, const QMimeData& data);

// A drag that carries these files, as a file manager offers them.
void carryFiles(QMimeData& data, const std::vector<std::string>& paths);

// Runs action, which opens a modal window, and calls inspect with that window once it is
// shown; inspect must close it. Fails the test when no modal window appears within
// a few seconds (the window is then closed so that action returns).
void withModal(const std::function<void()>& action, const std::function<void(QWidget*)>& inspect);

} // namespace quillon::dialogtest
