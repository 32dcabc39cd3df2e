' A job as users write it: a class holds the job's settings, whole numbers
' go to the program as written, the NC file's name carries the date, a
' regular expression picks the part by its name, and errors are handled
' where they are expected. Run beside box.stl:   Kx job.vbs Main
Option Explicit

Class JobSettings
    Public Mesh, PartIndex, Feed, Spindle
    Private stepsize_, prefix_

    Private Sub Class_Initialize
        Mesh = "box.stl"
        PartIndex = 3
        Feed = 1500
        Spindle = CLng(12000)
        stepsize_ = CByte(2)
        prefix_ = "job"
    End Sub

    Public Property Get Stepsize
        Stepsize = stepsize_
    End Property

    Public Property Let Stepsize(value)
        If value <= 0 Then Err.Raise vbObjectError + 10, "JobSettings", "The stepsize must be above zero"
        stepsize_ = value
    End Property

    ' job_YYYYMMDD.nc
    Public Property Get NcFile
        NcFile = prefix_ & "_" & Year(Date) & Right("0" & Month(Date), 2) & Right("0" & Day(Date), 2) & ".nc"
    End Property
End Class

' Fails the job with a message naming what went wrong.
Sub Fail(number, text)
    Err.Raise vbObjectError + number, "job", text
End Sub

' The index of the one part whose name says it roughs, and its number.
Function RoughingPart(project, ByRef number)
    Dim re, i, matches
    Set re = New RegExp
    re.Pattern = "^part\s+(\d+)\s+(rough|finish)"
    re.IgnoreCase = True
    RoughingPart = -1
    For i = 0 To project.numberOfParts - 1
        Set matches = re.Execute(project.parts(i).name)
        If matches.Count = 1 Then
            If LCase(matches(0).SubMatches(1)) = "rough" Then
                RoughingPart = i
                number = CInt(matches(0).SubMatches(0))
            End If
        End If
    Next
End Function

Sub Main
    Dim settings, project, part, operation, failed, index, number
    Set settings = New JobSettings
    Set project = Korvantix.project
    If Not project.loadGeometry(False, settings.Mesh) Then Fail 1, "Cannot load " & settings.Mesh

    ' Errors the job expects: a stepsize refused by the settings, a part
    ' index past the last part.
    On Error Resume Next
    settings.Stepsize = 0
    failed = Err.Number
    Err.Clear
    Set part = project.parts(settings.PartIndex)
    If Err.Number = 9 Then Set part = project.activePart
    failed = failed & " " & Err.Number
    On Error GoTo 0
    If failed <> (vbObjectError + 10) & " 9" Then Fail 2, "Unexpected errors: " & failed
    If settings.Stepsize <> 2 Then Fail 3, "The stepsize changed"

    part.name = "Part 7 Roughing"
    index = RoughingPart(project, number)
    If index <> 0 Or number <> 7 Then Fail 4, "No roughing part found"
    Set operation = project.parts(index).operations(0)
    operation.setSpeeds settings.Feed, settings.Spindle
    operation.setToolpathStepsizeDistance settings.Stepsize, settings.Stepsize
    If operation.spindleSpeed <> 12000 Then Fail 5, "The speeds were not set"
    If Not project.calculateToolpaths() Then Fail 6, "The toolpaths could not be calculated"
    project.writeNCProgram settings.NcFile
    Korvantix.exit
End Sub
