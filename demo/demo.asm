; The demo game. It opens its log, writes a line, sets its text properties and logs how wide its
; title line is in them, logs the sizes of its two pictures (drawn at build time into demoCG.kpa),
; starts its music (looped, from the sound archive demoSound.kpa) and keeps the window answering
; while it builds a sprite frame every turn (the list stays empty until a library fills it) and
; plays its effect every two seconds. It reacts to the keys through QuadeInputEngine, logging each
; reaction: Space plays the effect at once at half volume, a left click plays it at once at full
; strength (either stops the ticking effect and starts its two seconds again), the arrow keys move
; the player's position (its sprite comes later), Escape ends the game. The end of the soft effect
; and of the click's are logged too. Without input for five seconds (or when
; the player closes the window) it ends by itself; at the end it logs the frame rate the sprite
; engine counted. Every frame runs one input step of the parts engine (PartsEngine), whose
; controller is made at the start and counted at the end.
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

.library QuadeInputEngine
.hllfunc GetMousePos bool
.param x ref@int
.param y ref@int
.hllfunc SetMousePos bool
.param x int
.param y int
.hllfunc SetHideMouseCursor bool
.param hide bool
.hllfunc IsHideMouseCursor bool
.hllfunc HideCursorForScript void
.hllfunc ClearMouseWheel void
.hllfunc GetMouseWheel void
.param forward ref@int
.param backward ref@int
.hllfunc IsKeyDown bool
.param key int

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
.hllfunc Stop bool
.param number int
.hllfunc IsPlaying bool
.param number int
.hllfunc SetLoopCount bool
.param number int
.param passes int
.hllfunc GetLoopCount int
.param number int
.hllfunc Pause bool
.param number int
.hllfunc Resume bool
.param number int
.hllfunc IsPaused bool
.param number int
.hllfunc Fade bool
.param number int
.param time int
.param volume float
.param stop bool
.param curve int

.library PartsEngine
.hllfunc RemoveParts void
.param n int
.hllfunc GetPartsNumberList void
.param list ref@array@int
.hllfunc CreatePartsNumber int
.hllfunc ExistsParts bool
.param n int
.hllfunc CreateController int
.param id int
.hllfunc GetControllerPartsNumberList void
.param id int
.param list ref@array@int
.hllfunc ActivateController void
.param id int
.hllfunc GetActiveControllerID int
.hllfunc FindControllerIndex int
.param id int
.hllfunc GetControllerID int
.param index int
.hllfunc GetControllerCount int
.hllfunc GetBaseControllerID int
.hllfunc UpdateControllers void
.param elapsed int
.param skipScaled bool
.param projection bool
.hllfunc UpdateComponents void
.param flag bool
.hllfunc BeginInputReset void
.hllfunc EndInputReset void
.hllfunc GetFirstActivePartsNumber int
.hllfunc BeginMotion void
.hllfunc EndMotion void
.hllfunc IsMotion bool
.hllfunc StopMotion void
.hllfunc SetMotionTimeStep void
.param step int
.param useRate bool
.hllfunc StackMotionState void
.param save bool
.hllfunc SaveScreenThumbnail bool
.param file string
.param width int
.hllfunc SetControllerString void
.param text string
.hllfunc GetControllerString void
.param out ref@string
.hllfunc GetOnCursorPartsNumber int
.hllfunc StopPartsSounds void
.hllfunc AddScreenShakeMotion void
.param amplitudeX int
.param amplitudeY int
.param begin int
.param end int
.hllfunc AddMotionSound void
.param sound string
.param time int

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
.global deadline int = 0
.global playerX int = 320
.global playerY int = 240
.global heldSpace int = 0
.global heldClick int = 0
.global heldLeft int = 0
.global heldRight int = 0
.global heldUp int = 0
.global heldDown int = 0
.global softPlaying int = 0
.global clickPlaying int = 0
.global lastFrame int = 0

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
  ; the soft effect for Space: sound number 2, loaded whole, at half volume
  PUSH 2
  S_PUSH "demo_effect"
  PUSH 0
  CALLHLL VoskSoundEngine LoadFile
  POP
  PUSH 2
  PUSH 0
  F_PUSH 0.5
  PUSH 0
  PUSH 0
  CALLHLL VoskSoundEngine Fade
  POP
  ; start = system.GetTime()
  PUSHGLOBALPAGE
  PUSH global:start
  CALLSYS system.GetTime
  ASSIGN
  POP
  PUSHGLOBALPAGE
  PUSH global:lastFrame
  PUSHGLOBALPAGE
  PUSH global:start
  REF
  ASSIGN
  POP
  CALLFUNC ExtendDeadline
  ; the parts engine: its controllers take input from now on; the active one is made and logged
  CALLHLL PartsEngine BeginInputReset
  PUSHGLOBALPAGE
  PUSH global:log
  REF
  S_PUSH "The parts engine runs controller %d."
  CALLHLL PartsEngine GetActiveControllerID
  PUSH 2
  S_MOD
  CALLHLL OutputLog WriteLog
  PUSHGLOBALPAGE
  PUSH global:log
  REF
  S_PUSH "The demo game listens to the keys."
  CALLHLL OutputLog WriteLog
wait:
  ; one input step of the parts engine with the time since the last one; it fills the sprite
  ; list with the parts it shows (none yet: an empty list is a valid frame)
  CALLSYS system.GetTime
  PUSHGLOBALPAGE
  PUSH global:lastFrame
  REF
  MINUS
  PUSH 0
  PUSH 1
  CALLHLL PartsEngine UpdateControllers
  PUSHGLOBALPAGE
  PUSH global:lastFrame
  CALLSYS system.GetTime
  ASSIGN
  POP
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
  ; the soft effect has ended: logged once
  PUSHGLOBALPAGE
  PUSH global:softPlaying
  REF
  IFZ softQuiet
  PUSH 2
  CALLHLL VoskSoundEngine IsPlaying
  IFNZ softQuiet
  PUSHGLOBALPAGE
  PUSH global:softPlaying
  PUSH 0
  ASSIGN
  POP
  PUSHGLOBALPAGE
  PUSH global:log
  REF
  S_PUSH "The soft effect has ended."
  CALLHLL OutputLog WriteLog
softQuiet:
  ; the click's effect (with any ticking one that followed it) has ended: logged once
  PUSHGLOBALPAGE
  PUSH global:clickPlaying
  REF
  IFZ clickQuiet
  CALLHLL VoskSoundEngine IsAnyMultiChannelSetPlaying
  IFNZ clickQuiet
  PUSHGLOBALPAGE
  PUSH global:clickPlaying
  PUSH 0
  ASSIGN
  POP
  PUSHGLOBALPAGE
  PUSH global:log
  REF
  S_PUSH "The click's effect has ended."
  CALLHLL OutputLog WriteLog
clickQuiet:
  ; the pump ends the run by itself when the player closes the window
  CALLSYS system.PumpMessages
  PUSH 10
  CALLSYS system.Sleep
  ; Escape ends the game
  PUSH 27
  CALLHLL QuadeInputEngine IsKeyDown
  IFNZ escaped
  ; Space: reacts once per press
  PUSH 32
  CALLHLL QuadeInputEngine IsKeyDown
  IFZ up_heldSpace
  PUSHGLOBALPAGE
  PUSH global:heldSpace
  REF
  IFNZ done_heldSpace
  PUSHGLOBALPAGE
  PUSH global:heldSpace
  PUSH 1
  ASSIGN
  POP
  CALLFUNC PlaySoftEffect
  CALLFUNC ExtendDeadline
  JUMP done_heldSpace
up_heldSpace:
  PUSHGLOBALPAGE
  PUSH global:heldSpace
  PUSH 0
  ASSIGN
  POP
done_heldSpace:
  ; a left click: reacts once per press
  PUSH 1
  CALLHLL QuadeInputEngine IsKeyDown
  IFZ up_heldClick
  PUSHGLOBALPAGE
  PUSH global:heldClick
  REF
  IFNZ done_heldClick
  PUSHGLOBALPAGE
  PUSH global:heldClick
  PUSH 1
  ASSIGN
  POP
  S_PUSH "Click: the effect sounds."
  CALLFUNC PlayEffect
  PUSHGLOBALPAGE
  PUSH global:clickPlaying
  PUSH 1
  ASSIGN
  POP
  CALLFUNC ExtendDeadline
  JUMP done_heldClick
up_heldClick:
  PUSHGLOBALPAGE
  PUSH global:heldClick
  PUSH 0
  ASSIGN
  POP
done_heldClick:
  ; left arrow: reacts once per press
  PUSH 37
  CALLHLL QuadeInputEngine IsKeyDown
  IFZ up_heldLeft
  PUSHGLOBALPAGE
  PUSH global:heldLeft
  REF
  IFNZ done_heldLeft
  PUSHGLOBALPAGE
  PUSH global:heldLeft
  PUSH 1
  ASSIGN
  POP
  PUSHGLOBALPAGE
  PUSH global:playerX
  PUSH -10
  PLUSA
  POP
  CALLFUNC LogPosition
  CALLFUNC ExtendDeadline
  JUMP done_heldLeft
up_heldLeft:
  PUSHGLOBALPAGE
  PUSH global:heldLeft
  PUSH 0
  ASSIGN
  POP
done_heldLeft:
  ; right arrow: reacts once per press
  PUSH 39
  CALLHLL QuadeInputEngine IsKeyDown
  IFZ up_heldRight
  PUSHGLOBALPAGE
  PUSH global:heldRight
  REF
  IFNZ done_heldRight
  PUSHGLOBALPAGE
  PUSH global:heldRight
  PUSH 1
  ASSIGN
  POP
  PUSHGLOBALPAGE
  PUSH global:playerX
  PUSH 10
  PLUSA
  POP
  CALLFUNC LogPosition
  CALLFUNC ExtendDeadline
  JUMP done_heldRight
up_heldRight:
  PUSHGLOBALPAGE
  PUSH global:heldRight
  PUSH 0
  ASSIGN
  POP
done_heldRight:
  ; up arrow: reacts once per press
  PUSH 38
  CALLHLL QuadeInputEngine IsKeyDown
  IFZ up_heldUp
  PUSHGLOBALPAGE
  PUSH global:heldUp
  REF
  IFNZ done_heldUp
  PUSHGLOBALPAGE
  PUSH global:heldUp
  PUSH 1
  ASSIGN
  POP
  PUSHGLOBALPAGE
  PUSH global:playerY
  PUSH -10
  PLUSA
  POP
  CALLFUNC LogPosition
  CALLFUNC ExtendDeadline
  JUMP done_heldUp
up_heldUp:
  PUSHGLOBALPAGE
  PUSH global:heldUp
  PUSH 0
  ASSIGN
  POP
done_heldUp:
  ; down arrow: reacts once per press
  PUSH 40
  CALLHLL QuadeInputEngine IsKeyDown
  IFZ up_heldDown
  PUSHGLOBALPAGE
  PUSH global:heldDown
  REF
  IFNZ done_heldDown
  PUSHGLOBALPAGE
  PUSH global:heldDown
  PUSH 1
  ASSIGN
  POP
  PUSHGLOBALPAGE
  PUSH global:playerY
  PUSH 10
  PLUSA
  POP
  CALLFUNC LogPosition
  CALLFUNC ExtendDeadline
  JUMP done_heldDown
up_heldDown:
  PUSHGLOBALPAGE
  PUSH global:heldDown
  PUSH 0
  ASSIGN
  POP
done_heldDown:
  CALLSYS system.GetTime
  PUSHGLOBALPAGE
  PUSH global:deadline
  REF
  LT
  IFNZ wait
  JUMP finish
escaped:
  PUSHGLOBALPAGE
  PUSH global:log
  REF
  S_PUSH "Escape: the demo ends."
  CALLHLL OutputLog WriteLog
finish:
  CALLHLL PartsEngine EndInputReset
  PUSHGLOBALPAGE
  PUSH global:log
  REF
  S_PUSH "The parts engine ends with %d controller(s)."
  CALLHLL PartsEngine GetControllerCount
  PUSH 2
  S_MOD
  CALLHLL OutputLog WriteLog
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

; the game ends five seconds after the last reaction (or the start)
.function ExtendDeadline void
  PUSHGLOBALPAGE
  PUSH global:deadline
  CALLSYS system.GetTime
  PUSH 5000
  PLUS
  ASSIGN
  POP
  RETURN

; the effect at once, in multi-channel set 2 (the ticking one stops and its two seconds start from
; now), and the reaction in the log
.function PlayEffect void
.arg text string
  CALLFUNC RestartTick
  PUSH 2
  S_PUSH "demo_effect"
  CALLHLL VoskSoundEngine PlayFileInSet
  POP
  PUSHGLOBALPAGE
  PUSH global:log
  REF
  PUSHLOCALPAGE
  PUSH local:text
  S_REF
  CALLHLL OutputLog WriteLog
  RETURN

; the ticking effect stops and its two seconds start from now
.function RestartTick void
  PUSH 2
  CALLHLL VoskSoundEngine ClearMultiChannelSet
  POP
  PUSHGLOBALPAGE
  PUSH global:nextEffect
  CALLSYS system.GetTime
  PUSHGLOBALPAGE
  PUSH global:start
  REF
  MINUS
  PUSH 2000
  PLUS
  ASSIGN
  POP
  RETURN

; the soft effect at once (sound number 2), after the ticking one stops
.function PlaySoftEffect void
  CALLFUNC RestartTick
  PUSH 2
  CALLHLL VoskSoundEngine Play
  POP
  PUSHGLOBALPAGE
  PUSH global:softPlaying
  PUSH 1
  ASSIGN
  POP
  PUSHGLOBALPAGE
  PUSH global:log
  REF
  S_PUSH "Space: the effect sounds softly."
  CALLHLL OutputLog WriteLog
  RETURN

; logs "The player moves to (<x>, <y>)."
.function LogPosition void
  PUSHGLOBALPAGE
  PUSH global:log
  REF
  S_PUSH "The player moves to ("
  PUSHGLOBALPAGE
  PUSH global:playerX
  REF
  I_STRING
  S_ADD
  S_PUSH ", "
  S_ADD
  PUSHGLOBALPAGE
  PUSH global:playerY
  REF
  I_STRING
  S_ADD
  S_PUSH ")."
  S_ADD
  CALLHLL OutputLog WriteLog
  RETURN
