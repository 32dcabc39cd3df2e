' A sample Korvantix script in VBScript. Run it with File > Run Script, or
' from the command line:   Kx Sample.vbs Main
'
' A script reaches the program through the object "Korvantix" only:
' Korvantix.project is the open project, its parts and their operations.
' Every Sub and Function of the file is offered in the Run Script dialog;
' the code outside them runs each time the file is loaded.
Option Explicit

' The mesh to machine (a small block with a hump, shipped beside this
' script) and the NC program to write, beside this script unless a full path
' is given.
Const MeshFile = "part.stl"
Const NcFile = "part.nc"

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
    project.writeNCProgram NcFile
End Sub

' The same, then the program ends (it asks whether to save the project).
Sub MainAndExit
    Main
    Korvantix.exit
End Sub
