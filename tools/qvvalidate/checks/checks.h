/*
 * Gives the validator's checks one shared signature, so a caller can keep them in a table and run
 * them alike: a CheckContext goes in, an Outcome comes out. The context is the only thing passed
 * between them; it supplies the opened module, the run's settings and a way to name the step under
 * way. A check with nothing to examine returns a skip, so a module without plugins is not failed
 * again by checks that need one. Findings are told in the Outcome's text, which names the plugin,
 * id or call concerned.
 */
#pragma once

#include "tools/qvvalidate/check.h"

// Each check, by family; registered in order in checks.cpp.

Outcome checkLoadsAndUnloads(CheckContext&);
Outcome checkSingleExport(CheckContext&);
Outcome checkSystemImports(CheckContext&);
Outcome checkDocumentPresent(CheckContext&);
Outcome checkDebugInformation(CheckContext&);

Outcome checkPluginIdsAndNames(CheckContext&);
// A breach of this document rule is softened to a warning; the other document rules fail.
Outcome checkKnownNames(CheckContext&);
Outcome checkEncoding(CheckContext&);
Outcome checkPinIdsArePositions(CheckContext&);
Outcome checkDatatypesAndDirections(CheckContext&);
Outcome checkDefaultsInRange(CheckContext&);
Outcome checkEnumLists(CheckContext&);
Outcome checkPluginsCreatable(CheckContext&);
Outcome checkFactoryCreatesOnlyDocumented(CheckContext&);

Outcome checkUnknownInterfaces(CheckContext&);
Outcome checkUnknownPluginIds(CheckContext&);
Outcome checkNullPointers(CheckContext&);
Outcome checkSameObject(CheckContext&);
Outcome checkReferencesBalance(CheckContext&);

Outcome checkProcessBeforeAttach(CheckContext&);
Outcome checkAttachTwice(CheckContext&);
Outcome checkDeclinedInterfaces(CheckContext&);
Outcome checkReleaseWithoutProcessing(CheckContext&);
Outcome checkThousandCycles(CheckContext&);
Outcome checkProcessState(CheckContext&);

Outcome checkMalformedInput(CheckContext&);
Outcome checkRandomBlocks(CheckContext&);
Outcome checkBlocksOf1(CheckContext&);
Outcome checkBlocksOf2(CheckContext&);
Outcome checkBlocksOf64(CheckContext&);
Outcome checkBlocksOf4096(CheckContext&);
Outcome checkBlockSizes(CheckContext&);

Outcome checkRecordsUntouched(CheckContext&);
Outcome checkRepeatable(CheckContext&);
Outcome checkEveryEventType(CheckContext&);
Outcome checkDataByPointer(CheckContext&);
Outcome checkZeroFrameBlocks(CheckContext&);
Outcome checkPrepare(CheckContext&);
Outcome checkNotesEnded(CheckContext&);
Outcome checkOutputsOutsideBlocks(CheckContext&);
Outcome checkLoadTime(CheckContext&);
Outcome checkCreateOnThreads(CheckContext&);
Outcome checkAllNotesOff(CheckContext&);
Outcome checkSoak(CheckContext&);
Outcome checkSameOutputAnySplit(CheckContext&);
Outcome checkSleepSkipsNothing(CheckContext&);
Outcome checkInstancesIndependent(CheckContext&);
Outcome checkInstancesConcurrent(CheckContext&);
Outcome checkOtherThread(CheckContext&);
Outcome checkRealtimeSafety(CheckContext&);
// Both cost checks share one timer and can at worst warn.
Outcome checkCostStandard(CheckContext&);
Outcome checkCostWorstCase(CheckContext&);
