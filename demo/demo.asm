; The demo game. It opens its log, writes a line, sets its text properties and logs how wide its
; title line is in them, logs the sizes of its two pictures (drawn at build time into demoCG.kpa),
; starts its music (looped, from the sound archive demoSound.kpa), keeps the window answering for
; five seconds (the player may close it sooner) while it builds a sprite frame every turn (the
; list stays empty until a library fills it) and plays its effect every two seconds, logs the
; frame rate the sprite engine counted and ends.
.library OutputLog
.hllfunc OpenLog int
.param name string
.hllfunc WriteLog void
.param log int
.param text string

.library TextSurfaceManager
.hllfunc SetFontType void
.param type int
.hllfunc SetFontSize void
.param size int
.hllfunc SetFontColor void
.param r int
.param g int
.param b int
.hllfunc SetFontWeight void
.param weight float
.hllfunc SetEdgeWeight void
.param weight float
.hllfunc SetEdgeColor void
.param r int
.param g int
.param b int
.hllfunc GetCharWidth bool
.param text string
.param width ref@int

.library CGManager
.hllfunc ExistCG bool
.param name string
.hllfunc GetCGInfo bool
.param name string
.param width ref@int
.param height ref@int
.param bits ref@int
.param colour ref@int
.param alpha ref@int

.library PirrowSpriteEngine
.hllfunc DrawFrame bool
.hllfunc GetFPS float

.library VoskSoundEngine
.hllfunc SetPlayInBackground void
.param play bool
.hllfunc FindFreeSetNumber int
.param start int
.param end int
.hllfunc ExistMultiChannelSet bool
.param set int
.hllfunc SetMultiChannelSetParams bool
.param set int
.param interval int
.param overlap bool
.hllfunc PlayFileInSet bool
.param set int
.param name string
.hllfunc ClearMultiChannelSet bool
.param set int
.hllfunc IsAnyMultiChannelSetPlaying bool
.hllfunc FindFreeSoundNumber int
.param start int
.param end int
.hllfunc ExistSound bool
.param number int
.hllfunc LoadFile bool
.param number int
.param name string
.param streaming bool
.hllfunc DeleteSound bool
.param number int
.hllfunc Play bool
.param number int

.global log int = -1
.global start int = 0
.global title string = "PlayHost Demo"
.global i int = 0
.global charWidth int = 0
.global titleWidth int = 0
.global cgWidth int = 0
.global cgHeight int = 0
.global cgBits int = 0
.global cgColour int = 0
.global cgAlpha int = 0
.global nextEffect int = 2000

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
  ; the title's text: Gothic face, 24 pixels, warm white with a black edge of 2 pixels
  PUSH 0
  CALLHLL TextSurfaceManager SetFontType
  PUSH 24
  CALLHLL TextSurfaceManager SetFontSize
  PUSH 255
  PUSH 240
  PUSH 200
  CALLHLL TextSurfaceManager SetFontColor
  F_PUSH 0.0
  CALLHLL TextSurfaceManager SetFontWeight
  F_PUSH 2.0
  CALLHLL TextSurfaceManager SetEdgeWeight
  PUSH 0
  PUSH 0
  PUSH 0
  CALLHLL TextSurfaceManager SetEdgeColor
measure:
  ; while i < length(title): titleWidth += the width of character i
  PUSHGLOBALPAGE
  PUSH global:i
  REF
  PUSHGLOBALPAGE
  PUSH global:title
  S_LENGTH
  LT
  IFZ measured
  PUSHGLOBALPAGE
  PUSH global:title
  S_REF
  PUSHGLOBALPAGE
  PUSH global:i
  REF
  PUSH 1
  S_GETPART
  PUSHGLOBALPAGE
  PUSH global:charWidth
  CALLHLL TextSurfaceManager GetCharWidth
  POP
  PUSHGLOBALPAGE
  PUSH global:titleWidth
  PUSHGLOBALPAGE
  PUSH global:charWidth
  REF
  PLUSA
  POP
  PUSHGLOBALPAGE
  PUSH global:i
  INC
  JUMP measure
measured:
  PUSHGLOBALPAGE
  PUSH global:log
  REF
  S_PUSH "The title line is %d pixels wide."
  PUSHGLOBALPAGE
  PUSH global:titleWidth
  REF
  PUSH 2
  S_MOD
  CALLHLL OutputLog WriteLog
  ; log the sizes of the two pictures from CGManager.GetCGInfo
  S_PUSH "bg"
  CALLFUNC LogPicture
  S_PUSH "sprites"
  CALLFUNC LogPicture
  ; the music: sound number 1, streamed, looping over the whole phrase
  PUSH 1
  S_PUSH "demo_music"
  PUSH 1
  CALLHLL VoskSoundEngine LoadFile
  POP
  PUSH 1
  CALLHLL VoskSoundEngine Play
  POP
  ; start = system.GetTime()
  PUSHGLOBALPAGE
  PUSH global:start
  CALLSYS system.GetTime
  ASSIGN
  POP
wait:
  ; an empty sprite list is a valid frame
  CALLHLL PirrowSpriteEngine DrawFrame
  POP
  ; every two seconds the effect, in multi-channel set 2
  CALLSYS system.GetTime
  PUSHGLOBALPAGE
  PUSH global:start
  REF
  MINUS
  PUSHGLOBALPAGE
  PUSH global:nextEffect
  REF
  LT
  IFNZ noEffect
  PUSH 2
  S_PUSH "demo_effect"
  CALLHLL VoskSoundEngine PlayFileInSet
  POP
  PUSHGLOBALPAGE
  PUSH global:nextEffect
  PUSH 2000
  PLUSA
  POP
noEffect:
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
  S_PUSH "frame rate "
  CALLHLL PirrowSpriteEngine GetFPS
  PUSH 1
  FTOS
  S_ADD
  CALLHLL OutputLog WriteLog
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

; logs "picture <name>: <width> x <height>, colour <c>, alpha <a>" from CGManager.GetCGInfo
.function LogPicture void
.arg name string
  PUSHLOCALPAGE
  PUSH local:name
  S_REF
  PUSHGLOBALPAGE
  PUSH global:cgWidth
  PUSHGLOBALPAGE
  PUSH global:cgHeight
  PUSHGLOBALPAGE
  PUSH global:cgBits
  PUSHGLOBALPAGE
  PUSH global:cgColour
  PUSHGLOBALPAGE
  PUSH global:cgAlpha
  CALLHLL CGManager GetCGInfo
  POP
  PUSHGLOBALPAGE
  PUSH global:log
  REF
  S_PUSH "picture "
  PUSHLOCALPAGE
  PUSH local:name
  S_REF
  S_ADD
  S_PUSH ": "
  S_ADD
  PUSHGLOBALPAGE
  PUSH global:cgWidth
  REF
  I_STRING
  S_ADD
  S_PUSH " x "
  S_ADD
  PUSHGLOBALPAGE
  PUSH global:cgHeight
  REF
  I_STRING
  S_ADD
  S_PUSH ", colour "
  S_ADD
  PUSHGLOBALPAGE
  PUSH global:cgColour
  REF
  I_STRING
  S_ADD
  S_PUSH ", alpha "
  S_ADD
  PUSHGLOBALPAGE
  PUSH global:cgAlpha
  REF
  I_STRING
  S_ADD
  CALLHLL OutputLog WriteLog
  RETURN
