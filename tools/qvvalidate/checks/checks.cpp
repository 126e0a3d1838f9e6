/*
 * Holds the validator's checks as one constant table and hands it out as a read-only view. Each
 * row ties a name and a summary to a function declared in checks.h, which takes the context and
 * returns an Outcome. The order of the rows is the order callers see, from file.loads down to
 * cost.worst-case, so moving a row changes the run and not just the listing.
 */
#include "tools/qvvalidate/checks/checks.h"

namespace {

// A new check needs a function declared in checks.h and a row here; the array's length follows
// from the rows. The run member is a plain function pointer and cannot carry a parameter, which is
// why the block lengths 1, 2, 64 and 4,096 have a function each. Summaries are only text: a count
// or length in one, such as the 100 loads, must be changed together with the code it describes.
// The strings are literals, so the views in the rows stay valid throughout the program.
constexpr Check checks[] = {
    {"file.loads", "loads and unloads 100 times, giving its factory each time", &checkLoadsAndUnloads},
    {"file.exports", "exports MP_GetFactory and nothing else", &checkSingleExport},
    {"file.imports", "a Windows file imports only DLLs that Windows ships", &checkSystemImports},
    {"file.document", "carries a well-formed description document", &checkDocumentPresent},
    {"file.debug-information", "warns when the file carries debug information", &checkDebugInformation},
    {"document.plugins", "every plugin has a unique id and a name", &checkPluginIdsAndNames},
    {"document.pin-ids", "pin ids are unique", &checkPinIdsUnique},
    {"document.datatypes", "datatypes and directions are ones the format knows", &checkDatatypesAndDirections},
    {"document.defaults", "defaults lie in their pin's range", &checkDefaultsInRange},
    {"document.enum-lists", "enum lists parse, with unique values and labels", &checkEnumLists},
    {"document.creatable", "every documented plugin can be created", &checkPluginsCreatable},
    {"document.nothing-undocumented", "the factory creates nothing the document does not name",
     &checkFactoryCreatesOnlyDocumented},
    {"factory.unknown-interfaces", "unknown interface ids give a failure and a null result", &checkUnknownInterfaces},
    {"factory.unknown-plugins", "unknown and near-miss plugin ids give a failure and a null result",
     &checkUnknownPluginIds},
    {"factory.null-pointers", "null pointers at every slot that takes one give a failure, no crash",
     &checkNullPointers},
    {"interfaces.same-object", "every view of a plugin answers for the same object", &checkSameObject},
    {"interfaces.references", "references balance: the host's are given back, a released plugin is gone",
     &checkReferencesBalance},
    {"lifecycle.process-before-attach", "a block before the host is attached does no harm", &checkProcessBeforeAttach},
    {"lifecycle.attach-twice", "a second attach gives back what the first took", &checkAttachTwice},
    {"lifecycle.release-unprocessed", "a plugin released without a block is gone", &checkReleaseWithoutProcessing},
    {"lifecycle.cycles", "1,000 create, attach, process, release cycles: references balanced, memory flat",
     &checkThousandCycles},
    {"processing.malformed", "malformed and out-of-range input in random blocks: every output well-formed",
     &checkMalformedInput},
    {"processing.random-blocks", "blocks of 1 to 4,096 frames: every output well-formed", &checkRandomBlocks},
    {"processing.blocks-1", "blocks of 1 frame: every output well-formed", &checkBlocksOf1},
    {"processing.blocks-2", "blocks of 2 frames: every output well-formed", &checkBlocksOf2},
    {"processing.blocks-64", "blocks of 64 frames: every output well-formed", &checkBlocksOf64},
    {"processing.blocks-4096", "blocks of 4,096 frames: every output well-formed", &checkBlocksOf4096},
    {"notes.ended", "once every key, pedal and bool is let go, every note ends and no pedal stays down",
     &checkNotesEnded},
    {"blocks.same-output", "the same output at the same frames whatever the block lengths", &checkSameOutputAnySplit},
    {"blocks.sleep", "a host that skips a sleeping plugin's blocks until its next event gets the same output",
     &checkSleepSkipsNothing},
    {"instances.independent", "two instances interleaved each give what they give alone", &checkInstancesIndependent},
    {"instances.other-thread", "processed on another thread than the one that made it, the same output",
     &checkOtherThread},
    {"realtime.processing", "no allocation, free, lock or sleep inside processBlock", &checkRealtimeSafety},
    {"cost.standard", "time a block takes in a standard session, against the budget at 48 kHz", &checkCostStandard},
    {"cost.worst-case", "time a block takes with many held notes and 64 events a block", &checkCostWorstCase},
};

} // namespace

// The span takes its length from the array and copies nothing. It stays valid after the return
// because the table has static storage, and its elements are const, so a caller can select rows
// but not alter them.
std::span<const Check> allChecks() { return checks; }
