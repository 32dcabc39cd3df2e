' A sample Korvantix script in VBScript. Run it with File > Run Script, or
' from the command line:   Kx Sample.vbs Main
'
' A script reaches the program through the object "Korvantix" only:
' Korvantix.project is the open project, its parts and their operations.
' Every Sub and Function of the file is offered in the Run Script dialog;
' the code outside them runs each time the file is loaded.
Option Explicit

' The mesh to machine: a small block with a hump, shipped beside this
' script (a name without a folder is taken beside the script).
Const MeshFile = "part.stl"

' The NC program is written as part.nc into the folder of the open project:
' for a new project that is your data folder (the one the preferences name),
' never the program's folder, which may be read-only. The NC file list shows
' it afterwards.
Const NcFileName = "part.nc"

' Loads the mesh into the active part, calculates its toolpaths and writes
' the NC program.
Sub Main
    Dim project, operation
    Set project = Korvantix.project
    If Not project.loadGeometry(False, MeshFile) Then
        Err.Raise vbObjectError + 1, "Sample", "Cannot load " & MeshFile
    End If
    ' Finishing with half a millimetre between paths.
    Set operation = project.activePart.operations(0)
    operation.setToolpathStepsizeDistance 0.5, 0.5
    If Not project.calculateToolpaths() Then
        Err.Raise vbObjectError + 2, "Sample", "The toolpaths could not be calculated"
    End If
    Dim projectFile, folderEnd, ncFile
    projectFile = project.fileName
    folderEnd = InStrRev(projectFile, "/")
    If InStrRev(projectFile, "\") > folderEnd Then folderEnd = InStrRev(projectFile, "\")
    ncFile = Left(projectFile, folderEnd) & NcFileName
    ' A variable goes by reference; writeNCProgram takes a text value.
    If Not project.writeNCProgram(CStr(ncFile)) Then
        Err.Raise vbObjectError + 3, "Sample", "The NC program was not written to " & ncFile
    End If
End Sub

' The same, then the program ends (it asks whether to save the project).
Sub MainAndExit
    Main
    Korvantix.exit
End Sub
