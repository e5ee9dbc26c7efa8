; The demo game. It opens its log, writes a line, sets its text properties and logs how wide its
; title line is in them, logs the sizes of its two pictures (drawn at build time into demoCG.kpa),
; starts its music (looped, from the sound archive demoSound.kpa) and builds its title screen of
; parts through the PartsEngine library (declared in front of this script at build time): the
; title picture, a text line, a numeral counting the seconds, a gauge showing the time left before
; the demo ends by itself, sprites from the sheet moving on their paths, the player's sprite, the
; flat animation of demoFlat.kpa playing in a loop, and a button. A second screen shows a pane
; with its own text in place of the flat. Every frame runs one step of the parts engine and reads
; its messages: a click on the button changes the scene. Each scene change runs a screen
; transition (types 1, 8, 14 and 39 in turn) with the effect sound as it starts, and is logged.
; Until the player first acts, the scene changes by itself with the effect every two seconds;
; from then on only the button changes it.
; It reacts to the keys through QuadeInputEngine, logging each reaction: Space plays the effect at
; once at half volume, a left click plays it at once at full strength (either stops the ticking
; effect and starts its two seconds again), the arrow keys move the player's sprite, Escape ends
; the game. The end of the soft effect and of the click's are logged too. Without input for five
; seconds (or when the player closes the window) it ends by itself; at the end it logs the frame
; rate the sprite engine counted. All its times run on its own clock, which moves on with the time
; between frames but at most a quarter second a frame: on a slow, busy machine every scene still
; gets its frames, and the demo plays the same course, only slower. Every frame it builds, the plain ones and the transition's, it
; presents in the window (SystemService.PresentScreen), as a game does.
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
.hllfunc BeginTransition bool
.param type int
.hllfunc UpdateTransition bool
.param progress float
.hllfunc EndTransition bool

.library SystemService
.hllfunc GetNumofVolumeGroup int
.hllfunc GetVolumeGroupName int
.param group int
.param name ref@string
.hllfunc GetVolumeGroupVolume int
.param group int
.param volume ref@int
.hllfunc GetVolumeGroupDefaultVolume int
.param group int
.param volume ref@int
.hllfunc GetVolumeGroupMute int
.param group int
.param mute ref@int
.hllfunc SetVolumeGroupName int
.param group int
.param name string
.hllfunc SetVolumeGroupVolume int
.param group int
.param volume int
.hllfunc SetVolumeGroupMute int
.param group int
.param mute bool
.hllfunc GetGameVersion int
.hllfunc Unused int
.hllfunc GetGameName void
.param name ref@string
.hllfunc IsFullScreen int
.hllfunc ChangeNormalScreen int
.hllfunc ChangeFullScreen int
.hllfunc InitWindowPosition int
.hllfunc PresentScreen int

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
.global now int = 0
.global clock int = 0
.global realLast int = 0
.global realStart int = 0
.global scene int = 1
.global changes int = 0
.global turn int = 0
.global transType int = 0
.global transStart int = 0
.global transRunning int = 0
.global attract int = 1
.global shownSeconds int = -1
.global msgType int = 0
.global buttonClicked int = 0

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
  ; the demo's clock starts at 0 (start) with the machine's time noted
  PUSHGLOBALPAGE
  PUSH global:realLast
  CALLSYS system.GetTime
  ASSIGN
  POP
  PUSHGLOBALPAGE
  PUSH global:realStart
  PUSHGLOBALPAGE
  PUSH global:realLast
  REF
  ASSIGN
  POP
  PUSHGLOBALPAGE
  PUSH global:start
  PUSHGLOBALPAGE
  PUSH global:clock
  REF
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
  CALLFUNC BuildScreens
  PUSHGLOBALPAGE
  PUSH global:log
  REF
  S_PUSH "The demo game listens to the keys."
  CALLHLL OutputLog WriteLog
wait:
  ; one step of the parts engine with the time since the last one: it fills the sprite list with
  ; the parts it shows and queues the messages of their controls
  CALLFUNC Tick
  PUSHGLOBALPAGE
  PUSH global:now
  PUSHGLOBALPAGE
  PUSH global:clock
  REF
  ASSIGN
  POP
  CALLHLL PartsEngine ClearMessages
  PUSHGLOBALPAGE
  PUSH global:now
  REF
  PUSHGLOBALPAGE
  PUSH global:lastFrame
  REF
  MINUS
  PUSH 0
  PUSH 1
  CALLHLL PartsEngine UpdateControllers
  PUSHGLOBALPAGE
  PUSH global:lastFrame
  PUSHGLOBALPAGE
  PUSH global:now
  REF
  ASSIGN
  POP
  CALLFUNC ReadMessages
  CALLFUNC AnimateScreen
  ; a click on the button: the next scene
  PUSHGLOBALPAGE
  PUSH global:buttonClicked
  REF
  IFZ noButton
  PUSHGLOBALPAGE
  PUSH global:buttonClicked
  PUSH 0
  ASSIGN
  POP
  S_PUSH "The button is clicked: the scene changes."
  CALLFUNC PlayEffect
  CALLFUNC PlayerActs
  CALLFUNC ChangeScene
noButton:
  ; the frame: while a scene changes the transition draws the old and the new picture
  PUSHGLOBALPAGE
  PUSH global:transRunning
  REF
  IFZ plainFrame
  PUSHGLOBALPAGE
  PUSH global:now
  REF
  PUSHGLOBALPAGE
  PUSH global:transStart
  REF
  MINUS
  PUSH 600
  LT
  IFNZ transitionFrame
  CALLFUNC FinishTransition
  JUMP plainFrame
transitionFrame:
  PUSHGLOBALPAGE
  PUSH global:now
  REF
  PUSHGLOBALPAGE
  PUSH global:transStart
  REF
  MINUS
  ITOF
  F_PUSH 600.0
  F_DIV
  CALLHLL PirrowSpriteEngine UpdateTransition
  POP
  JUMP framed
plainFrame:
  CALLHLL PirrowSpriteEngine DrawFrame
  POP
framed:
  ; the frame goes to the window: the engine shows nothing a script has not presented
  CALLHLL SystemService PresentScreen
  POP
  ; every two seconds the effect, in multi-channel set 2
  PUSHGLOBALPAGE
  PUSH global:clock
  REF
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
  ; the machine's time since the start, which the capture's timing of the effect is held to
  PUSHGLOBALPAGE
  PUSH global:log
  REF
  S_PUSH "The ticking effect sounds %d ms after the start."
  CALLSYS system.GetTime
  PUSHGLOBALPAGE
  PUSH global:realStart
  REF
  MINUS
  PUSH 2
  S_MOD
  CALLHLL OutputLog WriteLog
  PUSHGLOBALPAGE
  PUSH global:nextEffect
  PUSH 2000
  PLUSA
  POP
  ; until the player acts, the scene changes with the ticking effect
  PUSHGLOBALPAGE
  PUSH global:attract
  REF
  IFZ noEffect
  CALLFUNC ChangeScene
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
  CALLFUNC PlayerActs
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
  CALLFUNC PlayerActs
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
  CALLFUNC MovePlayer
  CALLFUNC PlayerActs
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
  CALLFUNC MovePlayer
  CALLFUNC PlayerActs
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
  CALLFUNC MovePlayer
  CALLFUNC PlayerActs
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
  CALLFUNC MovePlayer
  CALLFUNC PlayerActs
  JUMP done_heldDown
up_heldDown:
  PUSHGLOBALPAGE
  PUSH global:heldDown
  PUSH 0
  ASSIGN
  POP
done_heldDown:
  PUSHGLOBALPAGE
  PUSH global:clock
  REF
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
  ; a scene change under way ends with the game
  CALLFUNC FinishTransition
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

; the demo's clock moves on by the machine's time since the last frame, by a quarter second at most
.function Tick void
.local real int
.local step int
  PUSHLOCALPAGE
  PUSH local:real
  CALLSYS system.GetTime
  ASSIGN
  POP
  PUSHLOCALPAGE
  PUSH local:step
  PUSHLOCALPAGE
  PUSH local:real
  REF
  PUSHGLOBALPAGE
  PUSH global:realLast
  REF
  MINUS
  ASSIGN
  POP
  PUSHLOCALPAGE
  PUSH local:step
  REF
  PUSH 250
  GT
  IFZ stepKept
  PUSHLOCALPAGE
  PUSH local:step
  PUSH 250
  ASSIGN
  POP
stepKept:
  PUSHGLOBALPAGE
  PUSH global:clock
  PUSHLOCALPAGE
  PUSH local:step
  REF
  PLUSA
  POP
  PUSHGLOBALPAGE
  PUSH global:realLast
  PUSHLOCALPAGE
  PUSH local:real
  REF
  ASSIGN
  POP
  RETURN

; the game ends five seconds after the last reaction (or the start)
.function ExtendDeadline void
  PUSHGLOBALPAGE
  PUSH global:deadline
  PUSHGLOBALPAGE
  PUSH global:clock
  REF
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
  PUSHGLOBALPAGE
  PUSH global:clock
  REF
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

; the player's sprite goes to (<x>, <y>), and the log says "The player moves to (<x>, <y>)."
.function MovePlayer void
  PUSH 8
  PUSHGLOBALPAGE
  PUSH global:playerX
  REF
  ITOF
  PUSHGLOBALPAGE
  PUSH global:playerY
  REF
  ITOF
  CALLHLL PartsEngine SetComponentPos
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

; the player has acted: the game waits five seconds more, and the first time the scenes stop
; changing by themselves (a scene change under way ends at once)
.function PlayerActs void
  CALLFUNC ExtendDeadline
  PUSHGLOBALPAGE
  PUSH global:attract
  REF
  IFZ acted
  PUSHGLOBALPAGE
  PUSH global:attract
  PUSH 0
  ASSIGN
  POP
  CALLFUNC FinishTransition
  PUSHGLOBALPAGE
  PUSH global:log
  REF
  S_PUSH "The player takes over: the scene changes on the button."
  CALLHLL OutputLog WriteLog
acted:
  RETURN

; a scene change: the next turn's transition starts from the picture of the last frame, the other
; scene's parts show, and the log says "Scene change <n>: <scene>, transition type <t>."
.function ChangeScene void
  CALLFUNC FinishTransition
  PUSHGLOBALPAGE
  PUSH global:transType
  PUSH 1
  ASSIGN
  POP
  PUSHGLOBALPAGE
  PUSH global:turn
  REF
  PUSH 1
  EQ
  IFZ notSecond
  PUSHGLOBALPAGE
  PUSH global:transType
  PUSH 8
  ASSIGN
  POP
notSecond:
  PUSHGLOBALPAGE
  PUSH global:turn
  REF
  PUSH 2
  EQ
  IFZ notThird
  PUSHGLOBALPAGE
  PUSH global:transType
  PUSH 14
  ASSIGN
  POP
notThird:
  PUSHGLOBALPAGE
  PUSH global:turn
  REF
  PUSH 3
  EQ
  IFZ notFourth
  PUSHGLOBALPAGE
  PUSH global:transType
  PUSH 39
  ASSIGN
  POP
notFourth:
  PUSHGLOBALPAGE
  PUSH global:turn
  PUSHGLOBALPAGE
  PUSH global:turn
  REF
  PUSH 1
  PLUS
  PUSH 4
  MOD
  ASSIGN
  POP
  PUSHGLOBALPAGE
  PUSH global:changes
  INC
  PUSHGLOBALPAGE
  PUSH global:scene
  PUSH 3
  PUSHGLOBALPAGE
  PUSH global:scene
  REF
  MINUS
  ASSIGN
  POP
  PUSHGLOBALPAGE
  PUSH global:transType
  REF
  CALLHLL PirrowSpriteEngine BeginTransition
  IFZ noTransition
  PUSHGLOBALPAGE
  PUSH global:transRunning
  PUSH 1
  ASSIGN
  POP
  PUSHGLOBALPAGE
  PUSH global:transStart
  PUSHGLOBALPAGE
  PUSH global:clock
  REF
  ASSIGN
  POP
noTransition:
  CALLFUNC ShowScene
  PUSHGLOBALPAGE
  PUSH global:log
  REF
  S_PUSH "Scene change "
  PUSHGLOBALPAGE
  PUSH global:changes
  REF
  I_STRING
  S_ADD
  S_PUSH ": the title, transition type "
  PUSHGLOBALPAGE
  PUSH global:scene
  REF
  PUSH 1
  EQ
  IFNZ titleName
  S_POP
  S_PUSH ": the second screen, transition type "
titleName:
  S_ADD
  PUSHGLOBALPAGE
  PUSH global:transType
  REF
  I_STRING
  S_ADD
  S_PUSH "."
  S_ADD
  PUSHGLOBALPAGE
  PUSH global:transRunning
  REF
  IFNZ logChange
  S_PUSH " The transition could not start."
  S_ADD
logChange:
  CALLHLL OutputLog WriteLog
  RETURN

; the scene change under way ends: "Scene change <n> is complete."
.function FinishTransition void
  PUSHGLOBALPAGE
  PUSH global:transRunning
  REF
  IFZ noneRunning
  CALLHLL PirrowSpriteEngine EndTransition
  POP
  PUSHGLOBALPAGE
  PUSH global:transRunning
  PUSH 0
  ASSIGN
  POP
  PUSHGLOBALPAGE
  PUSH global:log
  REF
  S_PUSH "Scene change "
  PUSHGLOBALPAGE
  PUSH global:changes
  REF
  I_STRING
  S_ADD
  S_PUSH " is complete."
  S_ADD
  CALLHLL OutputLog WriteLog
noneRunning:
  RETURN

; the parts of the scene shown: the flat on the title, the pane and its text on the second screen
.function ShowScene void
  PUSH 5
  PUSHGLOBALPAGE
  PUSH global:scene
  REF
  PUSH 1
  EQ
  CALLHLL PartsEngine SetComponentShow
  PUSH 10
  PUSHGLOBALPAGE
  PUSH global:scene
  REF
  PUSH 2
  EQ
  CALLHLL PartsEngine SetComponentShow
  PUSH 11
  PUSHGLOBALPAGE
  PUSH global:scene
  REF
  PUSH 2
  EQ
  CALLHLL PartsEngine SetComponentShow
  RETURN

; part <n> at (<x>, <y>) with depth <z>, shown
.function PlacePart void
.arg n int
.arg x int
.arg y int
.arg z int
  PUSHLOCALPAGE
  PUSH local:n
  REF
  PUSHLOCALPAGE
  PUSH local:x
  REF
  ITOF
  PUSHLOCALPAGE
  PUSH local:y
  REF
  ITOF
  CALLHLL PartsEngine SetComponentPos
  PUSHLOCALPAGE
  PUSH local:n
  REF
  PUSHLOCALPAGE
  PUSH local:z
  REF
  CALLHLL PartsEngine SetComponentPosZ
  PUSHLOCALPAGE
  PUSH local:n
  REF
  PUSH 1
  CALLHLL PartsEngine SetComponentShow
  RETURN

; frame <frame> of the sprite sheet in part <n> (state 1)
.function SheetSprite void
.arg n int
.arg frame int
  PUSHLOCALPAGE
  PUSH local:n
  REF
  S_PUSH "sprites"
  PUSH 0
  PUSH 1
  CALLHLL PartsEngine SetPartsCG
  POP
  PUSHLOCALPAGE
  PUSH local:n
  REF
  PUSHLOCALPAGE
  PUSH local:frame
  REF
  PUSH 128
  MUL
  PUSH 0
  PUSH 128
  PUSH 128
  PUSH 1
  CALLHLL PartsEngine SetPartsCGSurfaceArea
  POP
  RETURN

; the text properties of the text in part <n> (state 1): 32 pixels, warm white, a black edge
.function TextLook void
.arg n int
.arg size int
  PUSHLOCALPAGE
  PUSH local:n
  REF
  PUSHLOCALPAGE
  PUSH local:size
  REF
  PUSH 1
  CALLHLL PartsEngine SetPartsTextFontSize
  POP
  PUSHLOCALPAGE
  PUSH local:n
  REF
  PUSH 255
  PUSH 240
  PUSH 200
  PUSH 1
  CALLHLL PartsEngine SetPartsTextFontColor
  POP
  PUSHLOCALPAGE
  PUSH local:n
  REF
  PUSH 0
  PUSH 0
  PUSH 0
  PUSH 1
  CALLHLL PartsEngine SetPartsTextEdgeColor
  POP
  PUSHLOCALPAGE
  PUSH local:n
  REF
  F_PUSH 2.0
  PUSH 1
  CALLHLL PartsEngine SetPartsTextEdgeWeight
  POP
  RETURN

; the parts of both screens. 1: the title picture; 2: the title line; 3: the seconds; 4: the gauge
; of the time left; 5: the flat animation (title only); 6, 7: sprites on paths; 8: the player;
; 9: the button; 10, 11: the pane and the text of the second screen
.function BuildScreens void
  PUSH 1
  S_PUSH "bg"
  PUSH 0
  PUSH 1
  CALLHLL PartsEngine SetPartsCG
  POP
  PUSH 1
  PUSH 0
  PUSH 0
  PUSH 0
  CALLFUNC PlacePart
  PUSH 2
  PUSH 32
  CALLFUNC TextLook
  PUSH 2
  S_PUSH "PlayHost Demo"
  PUSH 1
  CALLHLL PartsEngine SetPartsText
  POP
  PUSH 2
  PUSH 40
  PUSH 40
  PUSH 30
  CALLFUNC PlacePart
  PUSH 3
  S_PUSH "digit%d"
  PUSH 1
  CALLHLL PartsEngine SetNumeralCG
  POP
  PUSH 3
  PUSH 3
  PUSH 1
  CALLHLL PartsEngine SetNumeralLength
  POP
  PUSH 3
  PUSH 2
  PUSH 1
  CALLHLL PartsEngine SetNumeralSpace
  POP
  PUSH 3
  PUSH 900
  PUSH 40
  PUSH 30
  CALLFUNC PlacePart
  PUSH 4
  S_PUSH "gauge"
  PUSH 1
  CALLHLL PartsEngine SetHGaugeCG
  POP
  PUSH 4
  PUSH 680
  PUSH 90
  PUSH 30
  CALLFUNC PlacePart
  PUSH 5
  S_PUSH "title"
  PUSH 1
  CALLHLL PartsEngine SetPartsFlat
  IFNZ flatShown
  PUSHGLOBALPAGE
  PUSH global:log
  REF
  S_PUSH "The flat animation could not be shown."
  CALLHLL OutputLog WriteLog
flatShown:
  PUSH 5
  PUSH 0
  PUSH 0
  PUSH 10
  CALLFUNC PlacePart
  PUSH 6
  PUSH 1
  CALLFUNC SheetSprite
  PUSH 6
  PUSH 150
  PUSH 540
  PUSH 20
  CALLFUNC PlacePart
  PUSH 7
  PUSH 2
  CALLFUNC SheetSprite
  PUSH 7
  PUSH 700
  PUSH 160
  PUSH 20
  CALLFUNC PlacePart
  PUSH 8
  PUSH 3
  CALLFUNC SheetSprite
  PUSH 8
  PUSHGLOBALPAGE
  PUSH global:playerX
  REF
  PUSHGLOBALPAGE
  PUSH global:playerY
  REF
  PUSH 25
  CALLFUNC PlacePart
  PUSH 9
  PUSH 180
  PUSH 48
  CALLHLL PartsEngine SetButtonSize
  PUSH 9
  PUSH 60
  PUSH 90
  PUSH 160
  CALLHLL PartsEngine SetButtonColor
  PUSH 9
  S_PUSH "Next scene"
  CALLHLL PartsEngine SetButtonText
  PUSH 9
  PUSH 820
  PUSH 690
  PUSH 40
  CALLFUNC PlacePart
  PUSH 10
  S_PUSH "panel"
  PUSH 0
  PUSH 1
  CALLHLL PartsEngine SetPartsCG
  POP
  PUSH 10
  PUSH 256
  PUSH 256
  PUSH 15
  CALLFUNC PlacePart
  PUSH 11
  PUSH 28
  CALLFUNC TextLook
  PUSH 11
  S_PUSH "The second screen"
  PUSH 1
  CALLHLL PartsEngine SetPartsText
  POP
  PUSH 11
  PUSH 296
  PUSH 296
  PUSH 16
  CALLFUNC PlacePart
  CALLFUNC ShowScene
  PUSHGLOBALPAGE
  PUSH global:log
  REF
  S_PUSH "The title screen is built."
  CALLHLL OutputLog WriteLog
  RETURN

; the messages of this frame's step: a click of the button (number 9) is noted
.function ReadMessages void
nextMessage:
  PUSHGLOBALPAGE
  PUSH global:msgType
  CALLHLL PartsEngine GetMessageType
  ASSIGN
  POP
  PUSHGLOBALPAGE
  PUSH global:msgType
  REF
  IFZ messagesRead
  PUSHGLOBALPAGE
  PUSH global:msgType
  REF
  PUSH 5
  EQ
  IFZ popMessage
  CALLHLL PartsEngine GetMessagePartsNumber
  PUSH 9
  EQ
  IFZ popMessage
  PUSHGLOBALPAGE
  PUSH global:buttonClicked
  PUSH 1
  ASSIGN
  POP
popMessage:
  CALLHLL PartsEngine PopMessage
  JUMP nextMessage
messagesRead:
  RETURN

; 0 to 1000 and back to 0 over <period> ms of the demo's time
.function Triangle int
.arg period int
.local t int
  PUSHLOCALPAGE
  PUSH local:t
  PUSHGLOBALPAGE
  PUSH global:now
  REF
  PUSHGLOBALPAGE
  PUSH global:start
  REF
  MINUS
  PUSHLOCALPAGE
  PUSH local:period
  REF
  MOD
  PUSH 2000
  MUL
  PUSHLOCALPAGE
  PUSH local:period
  REF
  DIV
  ASSIGN
  POP
  PUSHLOCALPAGE
  PUSH local:t
  REF
  PUSH 1000
  GT
  IFZ rising
  PUSH 2000
  PUSHLOCALPAGE
  PUSH local:t
  REF
  MINUS
  RETURN
rising:
  PUSHLOCALPAGE
  PUSH local:t
  REF
  RETURN

; this frame's values: the seconds since the start, the time left before the demo ends by itself
; (the gauge: full five seconds after the last reaction), the sprites along their paths
.function AnimateScreen void
.local seconds int
  PUSHLOCALPAGE
  PUSH local:seconds
  PUSHGLOBALPAGE
  PUSH global:now
  REF
  PUSHGLOBALPAGE
  PUSH global:start
  REF
  MINUS
  PUSH 1000
  DIV
  ASSIGN
  POP
  PUSHLOCALPAGE
  PUSH local:seconds
  REF
  PUSHGLOBALPAGE
  PUSH global:shownSeconds
  REF
  EQ
  IFNZ sameSecond
  PUSHGLOBALPAGE
  PUSH global:shownSeconds
  PUSHLOCALPAGE
  PUSH local:seconds
  REF
  ASSIGN
  POP
  PUSH 3
  PUSHLOCALPAGE
  PUSH local:seconds
  REF
  PUSH 1
  CALLHLL PartsEngine SetNumeralNumber
  POP
sameSecond:
  PUSH 4
  PUSHGLOBALPAGE
  PUSH global:deadline
  REF
  PUSHGLOBALPAGE
  PUSH global:now
  REF
  MINUS
  ITOF
  F_PUSH 5000.0
  PUSH 1
  CALLHLL PartsEngine SetHGaugeRate
  POP
  ; the ring back and forth along the bottom every six seconds
  PUSH 6
  PUSH 6000
  CALLFUNC Triangle
  PUSH 5
  DIV
  PUSH 150
  PLUS
  ITOF
  F_PUSH 540.0
  CALLHLL PartsEngine SetComponentPos
  ; the diamond up and down on the right every four seconds
  PUSH 7
  F_PUSH 700.0
  PUSH 4000
  CALLFUNC Triangle
  PUSH 26
  MUL
  PUSH 100
  DIV
  PUSH 160
  PLUS
  ITOF
  CALLHLL PartsEngine SetComponentPos
  RETURN
