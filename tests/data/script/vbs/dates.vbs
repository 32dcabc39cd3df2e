' Dates and times: literals, parts, arithmetic and the functions.
d = #12/31/2026 10:30:15 PM#
MsgBox TypeName(d) & " " & VarType(d) & " " & d
MsgBox Year(d) & " " & Month(d) & " " & Day(d) & " " & Hour(d) & " " & Minute(d) & " " & Second(d)
MsgBox #2026-01-05# & " | " & #Jan 5, 2026# & " | " & #5 January 2026# & " | " & #14:05#
MsgBox Weekday(#12/15/2026#) & " " & WeekdayName(Weekday(#12/15/2026#)) & " " & WeekdayName(1, True, vbMonday)
MsgBox MonthName(2) & " " & MonthName(12, True)
' DateAdd keeps the day inside the month it lands in.
MsgBox DateAdd("m", 1, #1/31/2026#) & " | " & DateAdd("yyyy", 1, #2/29/2024#) & " | " & DateAdd("d", -1, #3/1/2026#)
MsgBox DateAdd("h", 3, #12/31/2026 10:00 PM#) & " | " & DateAdd("n", -90, #1/1/2026#) & " | " & DateAdd("q", 2, #11/30/2026#)
MsgBox DateDiff("d", #12/31/2025#, #1/2/2026#) & " " & DateDiff("m", #12/31/2025#, #1/1/2026#) & " " & _
    DateDiff("yyyy", #12/31/2025#, #1/1/2026#) & " " & DateDiff("h", #1/1/2026 10:59#, #1/1/2026 11:00#) & " " & _
    DateDiff("ww", #12/13/2026#, #12/27/2026#) & " " & DateDiff("d", #1/2/2026#, #12/31/2025#)
MsgBox DatePart("q", #8/1/2026#) & " " & DatePart("y", #2/1/2026#) & " " & DatePart("w", #12/15/2026#) & " " & _
    DatePart("ww", #1/3/2026#) & " " & DatePart("ww", #1/4/2026#)
MsgBox DateSerial(2026, 14, 1) & " | " & DateSerial(26, 1, 0) & " | " & TimeSerial(25, -30, 0) & " | " & TimeSerial(0, 0, -1)
MsgBox DateValue("12/31/2026 8:00 PM") & " | " & TimeValue("12/31/2026 8:00 PM") & " | " & CDate("2026-07-04") & " | " & CDate(1.5)
MsgBox IsDate("2/30/2026") & " " & IsDate("2/28/2026") & " " & IsDate(#1/1/2026#) & " " & IsDate(5) & " " & IsDate("noon")
MsgBox FormatDateTime(d) & " | " & FormatDateTime(d, vbLongDate) & " | " & FormatDateTime(d, vbShortDate) & " | " & _
    FormatDateTime(d, vbLongTime) & " | " & FormatDateTime(d, vbShortTime)
MsgBox (#1/2/2026# - #1/1/2026#) & " " & TypeName(#1/2/2026# - #1/1/2026#) & " " & (#1/1/2026# + 1) & " " & _
    TypeName(#1/1/2026# + 1) & " " & (#1/1/2026# < #1/2/2026#) & " " & CDbl(#1/1/1900#)
MsgBox TypeName(Now) & " " & (Year(Date) >= 2026) & " " & (Now >= Date) & " " & (Time < 1) & " " & (Date = Int(Now))
MsgBox "part_" & Year(d) & Right("0" & Month(d), 2) & Right("0" & Day(d), 2) & ".nc"
On Error Resume Next
x = DateSerial(10000, 1, 1)
MsgBox "year 10000 " & Err.Number
Err.Clear
x = CDate("not a date")
MsgBox "not a date " & Err.Number
Err.Clear
x = DateAdd("fortnight", 1, d)
MsgBox "bad interval " & Err.Number
Err.Clear
x = MonthName(13)
MsgBox "month 13 " & Err.Number
On Error GoTo 0
MsgBox Year(Null) & "|" & IsNull(DateAdd("d", 1, Null))
