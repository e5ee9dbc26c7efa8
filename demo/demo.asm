; The demo game. It opens its log, writes a line, keeps the window answering for five seconds
; (the player may close it sooner) and ends.
.library OutputLog
.hllfunc OpenLog int
.param name string
.hllfunc WriteLog void
.param log int
.param text string

.global log int = -1
.global start int = 0

.function main int
  ; log = OutputLog.OpenLog("demo")
  PUSHGLOBALPAGE
  PUSH global:log
  S_PUSH "demo"
  CALLHLL OutputLog OpenLog
  ASSIGN
  POP
  PUSHGLOBALPAGE
  PUSH global:log
  REF
  S_PUSH "The demo game has started: the window is open."
  CALLHLL OutputLog WriteLog
  ; start = system.GetTime()
  PUSHGLOBALPAGE
  PUSH global:start
  CALLSYS system.GetTime
  ASSIGN
  POP
wait:
  ; the pump ends the run by itself when the player closes the window
  CALLSYS system.PumpMessages
  PUSH 10
  CALLSYS system.Sleep
  CALLSYS system.GetTime
  PUSHGLOBALPAGE
  PUSH global:start
  REF
  MINUS
  PUSH 5000
  LT
  IFNZ wait
  PUSHGLOBALPAGE
  PUSH global:log
  REF
  S_PUSH "The demo game ends."
  CALLHLL OutputLog WriteLog
  PUSH 0
  CALLSYS system.Exit
  PUSH 0
  RETURN

.function message void
.arg number int
.arg count int
.arg text string
  RETURN
