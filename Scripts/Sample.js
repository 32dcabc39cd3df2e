// A sample Korvantix script. Run it with File > Run Script, or from the
// command line:   Kx Sample.js Main
//
// A script reaches the program through the object "Korvantix" only:
// Korvantix.project is the open project, its parts and their operations.
// Every function declared at the outer level of the file is offered in the
// Run Script dialog; the code outside the functions runs each time the file
// is loaded.

// The mesh to machine: a small block with a hump, shipped beside this
// script (a name without a folder is taken beside the script).
var meshFile = "part.stl";

// The NC program is written as part.nc into the folder of the open project:
// for a new project that is your data folder (the one the preferences name),
// never the program's folder, which may be read-only. The NC file list shows
// it afterwards.
var ncFileName = "part.nc";

// Loads the mesh into the active part, calculates its toolpaths and writes
// the NC program.
function Main() {
    var project = Korvantix.project;
    if (!project.loadGeometry(false, meshFile))
        throw new Error("Cannot load " + meshFile);
    var part = project.activePart;
    // Finishing with half a millimetre between paths.
    var operation = part.operations(0);
    operation.setToolpathStepsizeDistance(0.5, 0.5);
    if (!project.calculateToolpaths())
        throw new Error("The toolpaths could not be calculated");
    var projectFile = project.fileName;
    var folderEnd = Math.max(projectFile.lastIndexOf("/"), projectFile.lastIndexOf("\\")) + 1;
    var ncFile = projectFile.substring(0, folderEnd) + ncFileName;
    if (!project.writeNCProgram(ncFile))
        throw new Error("The NC program was not written to " + ncFile);
}

// The same, then the program ends (it asks whether to save the project).
function MainAndExit() {
    Main();
    Korvantix.exit();
}
