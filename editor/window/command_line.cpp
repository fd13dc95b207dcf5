#include "command_line.h"

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QCoreApplication>

namespace partyforge::window {

namespace {

// The context of the command line's texts for the translations.
struct CommandLineTexts {
    Q_DECLARE_TR_FUNCTIONS(CommandLineTexts)
};

} // namespace

CommandLine ParseCommandLine(const QStringList& arguments) {
    QCommandLineParser parser;
    // "-reverse" is one unknown option, not six unknown letters.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    parser.setApplicationDescription(
        CommandLineTexts::tr("Edits the party of Arkhaven in Snes9x save states."));
    // Not addHelpOption(): its --help-all would list Qt's own options, which the editor does not
    // take from its command line.
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")},
                                  CommandLineTexts::tr("Displays help on commandline options."));
    parser.addOption(help);
    const QCommandLineOption version = parser.addVersionOption();
    parser.addPositionalArgument(QStringLiteral("state"),
                                 CommandLineTexts::tr("A state file to load at start."),
                                 QStringLiteral("[state]"));

    CommandLine line;
    const auto refuse = [&line](const QString& why) {
        line.action = CommandLine::Action::Refuse;
        line.output =
            QStringLiteral("%1: %2 %3\n")
                .arg(QCoreApplication::applicationName(), why, CommandLineTexts::tr("Try --help."));
        return line;
    };
    if (!parser.parse(arguments))
        return refuse(parser.errorText());
    if (parser.positionalArguments().size() > 1)
        return refuse(CommandLineTexts::tr("Give at most one state file."));
    if (parser.isSet(help)) {
        line.action = CommandLine::Action::Help;
        line.output = parser.helpText();
    } else if (parser.isSet(version)) {
        line.action = CommandLine::Action::Version;
        line.output = QStringLiteral("%1 %2\n").arg(QCoreApplication::applicationName(),
                                                    QCoreApplication::applicationVersion());
    } else if (!parser.positionalArguments().isEmpty()) {
        line.statePath = parser.positionalArguments().front();
    }
    return line;
}

} // namespace partyforge::window
