#include "app/dialog/commandline.h"

#include <QByteArray>
#include <QFile>

namespace quillon {

DialogArguments parseDialogArguments(const std::vector<std::string>& arguments)
{
    DialogArguments result;
    bool onlyFiles = false;
    for (const std::string& argument : arguments) {
        if (onlyFiles || argument.empty() || argument[0] != '-' || argument == "-") {
            if (result.file) {
                result.usageError = "only one FILE may be given";
                break;
            }
            result.file = argument;
        } else if (argument == "--") {
            onlyFiles = true;
        } else if (argument == "-h" || argument == "--help") {
            result.help = true;
        } else if (argument == "--version") {
            result.version = true;
        } else {
            result.usageError = "unknown option " + argument;
            break;
        }
    }
    return result;
}

std::string dialogUsageText()
{
    return std::string("Usage: ") + kDialogProgramName + " [FILE]\n" +
           "       " + kDialogProgramName + " --help | --version\n"
           "\n"
           "Opens the export dialog, with FILE (an Ivrelle .pdb recording) in its path box.\n"
           "Export asks where the CSV file goes; Report opens a window with the recording's\n"
           "report. The dialog needs a display; quillon-export exports on the command line\n"
           "without one.\n"
           "\n"
           "  -h, --help  show this text\n"
           "  --version   show the version\n"
           "  --          ends the options, so that FILE may begin with -\n"
           "\n"
           "Environment: QUILLON_VEHICLE names a vehicle file (JSON, as for quillon-report\n"
           "--vehicle) whose inputs the report of a dyno run starts with.\n"
           "\n"
           "Exit status: 0 when the dialog was closed, 1 when no display could be opened,\n"
           "2 for a usage error.\n";
}

QString pathFromArgument(const std::string& argument)
{
    return QFile::decodeName(QByteArray::fromStdString(argument));
}

} // namespace quillon
