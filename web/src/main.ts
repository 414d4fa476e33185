import './shell/entry'
