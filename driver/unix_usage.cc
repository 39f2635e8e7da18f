#include "driver/unix_usage.h"

namespace keymend {

// At most 80 columns, so that it reads in any terminal.
const char kUnixUsage[] =
    "usage: keymend [/OUT name/] [template[,[location][,LISTONLY]]]\n"
    "       keymend -HELP | -?\n"
    "       keymend --help | --version\n"
    "\n"
    "Repairs the alternate-key file names that head-file labels record, after head\n"
    "files and their alternate-key files were restored to another place: in every\n"
    "head file that matches the template, each name gets the location's system,\n"
    "volume and subvolume and keeps its file id. A label is written only when a\n"
    "name changes.\n"
    "\n"
    "  template    the head files: a file-name template with extended wild cards\n"
    "              (* ? - + ' ~ and {...} groups); without it, the files of the\n"
    "              default subvolume\n"
    "  location    where the names go: \\sys, \\sys.$vol, \\sys.$vol.subvol, $vol or\n"
    "              $vol.subvol, no wild cards; parts left out come from the\n"
    "              defaults; without it, the default volume and subvolume\n"
    "  LISTONLY    a dry run: report what would change, write nothing; without a\n"
    "              location write two commas: '$DATA.SALES.*,,LISTONLY'\n"
    "  /OUT name/  the report goes to an entry-sequenced file of the node\n"
    "\n"
    "Quote every argument that holds $ * ? \\ or braces:\n"
    "  keymend '$NEW.SALES.*,$NEW.SALES,LISTONLY'\n"
    "A first word of two dashes is an option, never a template: give a template\n"
    "that begins with - with its subvolume, as in SALES.-X.\n"
    "\n"
    "Exit status: 0 every head file OK, modified or to be modified; 1 a file in\n"
    "error, or the report's end lost; 2 parameters, template or option refused,\n"
    "or the search failed; 4 never started (no node, bad environment); 5\n"
    "abended; 130 stopped by Ctrl-C.\n"
    "\n"
    "Environment: NSK_ROOT the node directory, NSK_DEFAULTS $VOL.SUB the default\n"
    "volume and subvolume, NSK_USER GROUP.USER the Guardian user.\n"
    "\n"
    "keymend -HELP shows the program's own help text; man keymend has the details.\n";

}  // namespace keymend
