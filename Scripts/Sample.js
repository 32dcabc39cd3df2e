// A sample Korvantix script. Run it with File > Run Script, or from the
// command line:   Kx Sample.js Main
//
// A script reaches the program through the object "Korvantix" only:
// Korvantix.project is the open project, its parts and their operations.
// Every function declared at the outer level of the file is offered in the
// Run Script dialog; the code outside the functions runs each time the file
// is loaded.

// The mesh to machine (a small block with a hump, shipped beside this
// script) and the NC program to write, beside this script unless a full path
// is given.
var meshFile = "part.stl";
var ncFile = "part.nc";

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
    project.writeNCProgram(ncFile);
}

// The same, then the program ends (it asks whether to save the project).
function MainAndExit() {
    Main();
    Korvantix.exit();
}
